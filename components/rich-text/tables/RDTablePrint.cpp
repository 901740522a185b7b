// Table pagination: the table's device layout with its cells' printable
// copies, the parts it is cut into, one per page, and the cells paged inside
// them.

#include "tables/RDTablePrint.h"

#include <algorithm>

#include "core/RDError.h"
#include "core/RDGraphUtils.h"
#include "document/RDFDocIO.h"
#include "items/RDNoteItems.h"

namespace {

// A height no cell reaches: the cell's whole content on one page.
constexpr int PrintCellWholePage = 0x0FFFFFFF;

// The footnote document of a footnote mark among a copy's draw items, or nil.
TRDFootnotePtblRDData* PrintCellFootnoteOf(TCustomMultiPagePtblRDData& copy, int d)
{
    TCustomRDItemInfo* item = copy.ItemAt(copy.DrawItems[d]->ItemNo);
    // An item of another kind gives nil here, and so does a missing item, since a cast of nil
    // yields nil.
    if (!dynamic_cast<TRDFootnoteItemInfo*>(item))
        return nullptr;
    return FindFootnoteDocument(&copy, item);
}

int PrintCellSeparatorOf(TCustomMultiPagePtblRDData& copy)
{
    TRDPrintOwner* owner = copy.FootnoteOwner();
    return owner ? owner->SeparatorHeight() : 0;
}

// Takes footnote (nil: none) off footnotes when it is there, giving its
// height back when heights are counted. True when that empties the list,
// which is then dropped: the separator's height is free again.
bool PrintCellTakeBackFootnote(TRDFootnotePtblRDData* footnote, std::unique_ptr<TRDFootnoteRefList>& footnotes,
                               int& height, bool countHeights)
{
    // The list is read without a test, so a caller passing a footnote must pass a list too. On a
    // true answer the caller still has to add the separator's height itself; only the footnote's
    // own height is given back here.
    if (!footnote || footnotes->IndexOf(footnote) < 0)
        return false;
    footnotes->Remove(footnote);
    if (countHeights)
        height += footnote->FootnoteHeight();
    if (footnotes->Count() > 0)
        return false;
    footnotes.reset();
    return true;
}

// The page starts of a paginated copy, as the soft page breaks of its
// source need them.
class TPrintCellPageStarts : public TRDPageStarts {
public:
    // Only a reference is held, and the document behind it is shared by all cell copies of a
    // table. The adapter is good for as long as the same copy stays bound.
    explicit TPrintCellPageStarts(TCustomMultiPagePtblRDData& copy) : FCopy(copy) {}
    bool PageStartsInsideCells(int pageNo) override { return FCopy.PageStartsInsideCells(pageNo); }
    void PassPageStartToPart(int pageNo, TCustomRDFormattedData* data) override
    {
        FCopy.PassPageStartToPart(pageNo, data);
    }
    TRDSoftPageBreakInfo GetPageStartInfo(int pageNo) override
    {
        TRDSoftPageBreakInfo info;
        FCopy.GetPageStartInfo(pageNo, info.ItemNo, info.ItemOffset, info.PartPosition);
        return info;
    }

private:
    TCustomMultiPagePtblRDData& FCopy;
};

}  // namespace

// ---- the printable copy of a cell ----

void TRDPrintCellCopy::Init(TCellPtblRDData& document, TRDTableCellData* cell, TColor color, bool transparent)
{
    // Nothing is formatted or bound yet. The source is noted with a weak stamp and its change
    // count, so the copy does not keep the source's stamp alive; a cell without a source, or with
    // an expired stamp, gets 0 changes.
    FDocument = &document;
    FCell = cell;
    FColor = color;
    FTransparent = transparent;
    TCustomRDData* source = cell->GetActiveData();
    FSource.Source = source;
    FSource.Stamp = source ? source->ItemsStamp() : std::weak_ptr<const TCustomRDData::TRDItemsStamp>();
    const auto stamp = FSource.Stamp.lock();
    FSource.Changes = stamp ? stamp->Changes : 0;
}

// A bound copy has its state inside the shared document. Unbinding swaps it back while the copy's
// fields still exist, and leaves the document without a pointer to a destroyed copy. The document
// must still exist at this point, since Bound reads it.
TRDPrintCellCopy::~TRDPrintCellCopy()
{
    if (Bound())
        FDocument->Bind(nullptr);
}

bool TRDPrintCellCopy::Bound() const
{
    return FDocument && FDocument->FBound == this;
}

// A copy's draw items live in one of two places: in the shared document while the copy is bound,
// in its own fields otherwise. Reading them this way needs no Bind and so does not disturb the
// copy bound now.
const TRDDrawLines& TRDPrintCellCopy::DrawItems() const
{
    return Bound() ? FDocument->DrawItems : FDrawItems;
}

// The reference returned is the same document for each copy of the table. Binding another copy
// changes what it shows, so finish with one cell before asking for the next.
TCellPtblRDData& TRDPrintCellCopy::Bind()
{
    FDocument->Bind(this);
    return *FDocument;
}

TCustomMultiPagePtblRDData& BindPrintCellCopy(TRDPrintCellCopy& copy)
{
    return copy.Bind();
}

// The column is kept in the copy as well as in the document, because Bind loads the geometry from
// the copy. Without FLeft and FWidth the cell would lose its place as soon as another cell was
// bound and this one came back.
void TRDPrintCellCopy::PlaceCellColumn(int left, int width)
{
    TCellPtblRDData& document = Bind();
    FLeft = document.Left = left;
    FWidth = document.Width = width;
    document.FormatAll(false);
    // Nothing follows the mouse over a printed cell: its jumps are not kept.
    document.JumpList.clear();
    document.JumpCount = 0;
}

// Placing a row needs no formatting, so the copy is not bound for it. The document is updated only
// when it shows this copy already; otherwise the next Bind brings the values in.
void TRDPrintCellCopy::PlaceCellRow(int top, int height)
{
    FTop = top;
    FHeight = height;
    if (Bound()) {
        FDocument->Top = top;
        FDocument->Height = height;
    }
}

int TRDPrintCellCopy::CellContentHeight()
{
    return Bound() ? FDocument->DocumentHeight : FDocumentHeight;
}

TCellPtblRDData::TCellPtblRDData(TCustomPrintableRDData* parent) : TRectPtblRDData(parent->Owner, parent, nullptr)
{
    // The table paints the cells' backgrounds.
    NoFill = true;
}

TCellPtblRDData::~TCellPtblRDData()
{
    Bind(nullptr);
}

// A swap is its own inverse: the same call loads a copy into the document and later stores it
// back. While a copy is bound its fields hold the document's idle state, which is why they must
// not be read directly then.
void TCellPtblRDData::SwapState(TRDPrintCellCopy& copy)
{
    DrawItems.Swap(copy.FDrawItems);
    std::swap(Pages, copy.FPages);
    std::swap(DocumentHeight, copy.FDocumentHeight);
    std::swap(DocumentWidth, copy.FDocumentWidth);
    std::swap(TextWidth, copy.FTextWidth);
    std::swap(LastFormattedItemNo, copy.FLastFormattedItemNo);
    SwapSource(copy.FSource);
}

// The old copy is unloaded completely before the new one is loaded, as both use the same fields of
// the document. The paging state itself is not swapped; it stays in the copy and is reached
// through FBound. Binding the copy already bound costs nothing and keeps the current page numbers.
void TCellPtblRDData::Bind(TRDPrintCellCopy* copy)
{
    if (FBound == copy)
        return;
    if (FBound) {
        TRDPrintCellCopy& bound = *FBound;
        // The split items belong to the pages being made; without pages
        // they are found again by the first one.
        if (bound.FPaging)
            std::swap(FSplitItems, bound.FPaging->SplitItems);
        FSplitItems.reset();
        SwapState(bound);
        // Page numbers belong to the copy just left; carried over, they would point into the pages
        // of another cell.
        PageToSave = 0;
        CurrentPage = 0;
        FBound = nullptr;
    }
    if (!copy)
        return;
    SwapState(*copy);
    if (copy->FPaging)
        std::swap(FSplitItems, copy->FPaging->SplitItems);
    Left = copy->FLeft;
    Top = copy->FTop;
    Width = copy->FWidth;
    Height = copy->FHeight;
    Color = copy->FColor;
    Transparent = copy->FTransparent;
    DX = DY = 0;
    FBound = copy;
}

TRDStyle* TCellPtblRDData::GetRDStyle()
{
    // The source cell's own style comes first, so a cell is formatted with the styles its document
    // was made with; the inherited one serves when there is no source or it has no style.
    TCustomRDData* source = GetSourceDocument();
    return source && source->GetRDStyle() ? source->GetRDStyle() : TRectPtblRDData::GetRDStyle();
}

void TCellPtblRDData::SetLastPageBottom(int)
{
    // The content ended on the page just finished: its height there.
    if (TPaging* paging = Paging())
        paging->LastPageHeight =
            Pages && Pages->Count() > 0 ? Pages->Items(Pages->Count() - 1)->ContentHeight : DocumentHeight;
}

bool TCellPtblRDData::IsCellFinished() const
{
    // An empty cell is finished before it has any page. Any other cell needs at least one page
    // made, no item left half split and the cursor behind the last draw item, so a cell whose
    // paging has not begun counts as unfinished.
    if (DrawItems.Count() == 0)
        return true;
    return Paging() && Pages && Pages->Count() > 0 && !Paging()->Cursor.SplitPending &&
           Paging()->Cursor.DrawItemNo >= DrawItems.Count();
}

// Makes the next page of the bound copy. The height goes in as the room on the page and comes back
// as what the fill left of it, which is how callers see that footnotes took room. A finished cell
// answers false and leaves height and footnotes as they were.
bool TCellPtblRDData::FillCellPage(int& height, std::unique_ptr<TRDFootnoteRefList>& footnotes,
                                   bool footnotesTakeHeight)
{
    if (IsCellFinished())
        return false;
    if (!Pages || Pages->Count() == 0 || !Paging()) {
        Pages = std::make_unique<TRDPageCollection>();
        FBound->FPaging = std::make_unique<TPaging>();
    }
    TRDPageFillState& cursor = Paging()->Cursor;
    TPaging::TSaved& saved = Paging()->Saved;
    // The state before the fill is noted for UndoLastCellPage. There is one such record,
    // overwritten by each fill, so only the latest page can be taken back step by step.
    saved.DrawItemNo = cursor.DrawItemNo;
    saved.TopOffset = cursor.TopOffset;
    saved.PageHeight = cursor.PageHeight;
    saved.Y = cursor.Y;
    saved.PageStartY = cursor.PageStartY;
    saved.SplitPending = cursor.SplitPending;
    saved.LastPageHeight = Paging()->LastPageHeight;
    saved.PageCount = Pages->Count();
    cursor.PageHeight = height;
    cursor.FootnotesTakeHeight = footnotesTakeHeight;
    cursor.Footnotes = std::move(footnotes);
    // The footnote list is lent to the cursor during the fill. The destructor returns it on every
    // way out, also when FillPage throws, so the caller does not lose the page's list.
    struct Hand {
        TRDPageFillState& Cursor;
        std::unique_ptr<TRDFootnoteRefList>& Footnotes;
        ~Hand() { Footnotes = std::move(Cursor.Footnotes); }
    } handBack{cursor, footnotes};
    FillPage(cursor);
    height = cursor.PageHeight;
    ++Paging()->PagesFilled;
    return true;
}

// Takes the footnotes of the draw items from first up to the cursor off the list, and resets the
// nested tables and other split items among them. It reads the cursor, so it must run before the
// cursor is set back or dropped.
void TCellPtblRDData::GiveBackFootnotes(int first, std::unique_ptr<TRDFootnoteRefList>& footnotes,
                                        bool countHeights, int& height, bool allDrawItems, bool resetNested)
{
    const int count = DrawItems.Count();
    // Without a paging state the cursor stands at the start.
    const int cursorItem = Paging() ? Paging()->Cursor.DrawItemNo : 0;
    const bool splitPending = Paging() && Paging()->Cursor.SplitPending;
    int last = count - 1;
    // An item still being split has a part on the pages made and is included. With the cursor at
    // item 5 the walk ends at 5 while a split is pending, and at 4 otherwise, since item 5 is then
    // not placed yet.
    if (!allDrawItems)
        last = std::min(last, splitPending ? cursorItem : cursorItem - 1);
    for (int d = std::max(first, 0); d <= last; ++d) {
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[d])) {
            int nestedHeight = height;
            // Items after the first began on the page being undone, so all their parts go. The
            // first may have begun on an earlier page: while it is still being split it loses just
            // its latest part.
            if (resetNested || d > first)
                multi->ResetParts(footnotes, nestedHeight, countHeights);
            else if (d == last && splitPending)
                multi->ResetLastPart(footnotes, nestedHeight, countHeights);
            height = nestedHeight;
        }
        // Tested for each item, because a nested reset or the step below may have dropped the list
        // on the way.
        if (IgnoresFootnotes() || !footnotes)
            continue;
        if (PrintCellTakeBackFootnote(PrintCellFootnoteOf(*this, d), footnotes, height, countHeights) && countHeights)
            height += PrintCellSeparatorOf(*this);
    }
}

// Forgets all pages of the bound copy, so the next fill starts at its first draw item. The
// footnotes go first, as finding them needs the paging state. A copy without pages has placed
// nothing, so its draw items are walked only when allDrawItems asks for it, as for heading cells,
// which are shown without being paged.
void TCellPtblRDData::ResetCellPages(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height,
                                     bool allDrawItems, bool countHeights)
{
    if (Pages && Pages->Count() > 0)
        GiveBackFootnotes(0, footnotes, countHeights, height, allDrawItems, true);
    else if (allDrawItems)
        GiveBackFootnotes(0, footnotes, countHeights, height, true, true);
    Pages.reset();
    if (FBound)
        FBound->FPaging.reset();
}

void TCellPtblRDData::UndoLastCellPage(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height,
                                       bool countHeights)
{
    if (!Pages || !Paging() || Paging()->PagesFilled == 0)
        return;
    // With a single page made there is nothing earlier to return to, and the copy goes back to the
    // state of never having been paged.
    if (Paging()->PagesFilled == 1) {
        ResetCellPages(footnotes, height, false, countHeights);
        return;
    }
    const TPaging::TSaved saved = Paging()->Saved;
    // The footnotes are given back while the cursor still stands at the end of the undone page;
    // the saved draw item is the start of the range and the cursor its end. The cursor is set back
    // only afterwards. One fill allows one undo: a second in a row would restore the same record
    // again.
    GiveBackFootnotes(saved.DrawItemNo, footnotes, countHeights, height, false, false);
    TRDPageFillState& cursor = Paging()->Cursor;
    cursor.DrawItemNo = saved.DrawItemNo;
    cursor.TopOffset = saved.TopOffset;
    cursor.PageHeight = saved.PageHeight;
    cursor.Y = saved.Y;
    cursor.PageStartY = saved.PageStartY;
    cursor.SplitPending = saved.SplitPending;
    Paging()->LastPageHeight = saved.LastPageHeight;
    Pages->Truncate(saved.PageCount);
    --Paging()->PagesFilled;
}

int TCellPtblRDData::PageContentHeight(int page) const
{
    // Pages are counted from 1. A copy without pages, or a page outside its range, gives the
    // height of the whole content, which suits a cell that was never cut.
    if (!Pages || page < 1 || page > Pages->Count())
        return DocumentHeight;
    return Pages->Items(page - 1)->ContentHeight;
}

// ---- parts ----

bool TRDTablePrintPart::CutsNestedDocuments(TRDDrawLineInfo*) const
{
    if (!TopCellPages)
        return false;
    // An entry of TopCellPages tells which page of a cell the part begins with: 0 when nothing of
    // it is left to show, 1 when it starts here, and more when it goes on from an earlier part.
    // Only the last kind means a cut document.
    for (int c = 0; c < TopCellPages->Count(); ++c)
        if (TopCellPages->GetItem(c) > 1)
            return true;
    return false;
}

void TRDTablePrintPart::AssignSoftPageBreaks(TRDDrawLineInfo* printInfo, TCustomRDItemInfo*)
{
    auto* info = dynamic_cast<TRDTablePrintInfo*>(printInfo);
    if (!TopCellPages || !info || PartRows.Count() == 0)
        return;
    for (int c = 0; c < TopCellPages->Count(); ++c) {
        const int page = TopCellPages->GetItem(c);
        if (page <= 1)
            continue;
        int mainRow = 0, mainCol = 0;
        // The cell may start in a row above the part and reach into it by its row span, so it is
        // looked up through its main cell, and the copy is taken from the main cell's row and
        // column.
        TRDTableCellData* cell = info->Table->Rows->GetMainCell(FirstRow(), c, mainCol, mainRow);
        TCellPtblRDData* copy = cell ? info->CellDocument(mainRow, mainCol) : nullptr;
        if (copy && copy->Pages && page <= copy->Pages->Count()) {
            TPrintCellPageStarts starts(*copy);
            cell->AddSoftPageBreak(starts, page);
        }
    }
}

// Takes the extent of a cell below the top of row k and raises the bottom of the last row it
// spans. With row 0 at top 10 and span 1, extents 50 and 70 give tops 10, 60 and then 10, 80: the
// tallest cell decides. A cell over two rows touches only the entry two further on.
void TRDTablePrintPart::SetRowBottom(int k, int span, int bottom)
{
    if (PartRowTops.Count() > 0)
        bottom += PartRowTops.GetItem(std::min(k, PartRowTops.Count() - 1));
    // Missing entries are filled in first, each with the top before it and the next row number, so
    // that both lists stay equally long and the maximum below has a value to compare with.
    while (PartRowTops.Count() <= k + span) {
        PartRowTops.Add(PartRowTops.Count() > 0 ? PartRowTops.GetItem(PartRowTops.Count() - 1) : 0);
        PartRows.Add(PartRows.Count() > 0 ? PartRows.GetItem(PartRows.Count() - 1) + 1 : 0);
    }
    PartRowTops.SetItem(k + span, std::max(PartRowTops.GetItem(k + span), bottom));
}

// ---- the table's print draw item ----

TRDTablePrintInfo::TRDTablePrintInfo(TRDTableItemInfo* table, TCustomPrintableRDData* printing,
                                     const TRDResolutionInfo* scaling)
    : Table(table), FPrinting(printing)
{
    if (scaling)
        FScaling = *scaling;
    // A table made up of heading rows alone gives HeadingRows equal to the row count; InitSplit
    // then refuses to cut it, as no row would be left to go under the headings.
    HeadingRows = table->HeadingRowsRepeatable() ? std::min(table->GetHeadingRowCount(), table->RowCount()) : 0;
    const int rows = RowCount(), cols = ColCount();
    // Without a printing document there are no copies, and the list of cell documents stays empty.
    // LayOut takes that as the sign to scale the screen layout instead.
    if (!printing)
        return;
    FCellDocument = std::make_unique<TCellPtblRDData>(printing);
    const auto hasCopy = [&](int r, int c) {
        TRDTableCellData* cell = table->GetCell(r, c);
        return cell && cell->GetActiveData();
    };
    // The copies are counted before they are made, because the layout keeps plain pointers to the
    // elements of the array, which must therefore never be moved or grown. Positions covered by
    // another cell's span, and cells without data, get no copy.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            FCopyCount += hasCopy(r, c) ? 1 : 0;
    FCopies = std::make_unique<TRDPrintCellCopy[]>(size_t(FCopyCount));
    FormattingInfo.CellDocuments.assign(size_t(rows) * size_t(cols), nullptr);
    int next = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (hasCopy(r, c)) {
                TRDTableCellData* cell = table->GetCell(r, c);
                TRDPrintCellCopy& copy = FCopies[size_t(next++)];
                copy.Init(*FCellDocument, cell, table->GetCellColor(*cell), cell->Color == clNone);
                // The list runs row by row: with 4 columns the cell in row 2, column 1 is entry 9.
                // Positions without a copy keep nil.
                FormattingInfo.CellDocuments[size_t(r) * size_t(cols) + size_t(c)] = &copy;
            }
}

TRDTablePrintInfo::~TRDTablePrintInfo()
{
    // The parts refer to the layout; the copies go last.
    PartsList.Clear();
    FormattingInfo.CellDocuments.clear();
}

TRDPrintCellCopy* TRDTablePrintInfo::CellCopy(int row, int col) const
{
    const int cols = ColCount();
    if (row < 0 || col < 0 || row >= RowCount() || col >= cols)
        return nullptr;
    return static_cast<TRDPrintCellCopy*>(FormattingInfo.CellDocument(row, col, cols));
}

// Binds the copy it returns. All cells of the table share one document, so a pointer from an
// earlier call shows the new cell after this one, and two cells cannot be used side by side.
TCellPtblRDData* TRDTablePrintInfo::CellDocument(int row, int col) const
{
    TRDPrintCellCopy* copy = CellCopy(row, col);
    return copy ? &copy->Bind() : nullptr;
}

void TRDTablePrintInfo::LayOut(int docWidth, TCanvas* canvas, const TRDResolutionInfo* scaling)
{
    if (scaling)
        FScaling = *scaling;
    // The table scales its own measures by PrintScale during the layout. The old value comes back
    // on every way out, so screen work after a failed layout does not run with the printer's
    // scale.
    const TRDResolutionInfo* saved = Table->PrintScale;
    Table->PrintScale = &FScaling;
    struct Restore {
        TRDTableItemInfo* Table;
        const TRDResolutionInfo* Saved;
        ~Restore() { Table->PrintScale = Saved; }
    } restore{Table, saved};
    FormattingInfo.Width = 0;
    if (FormattingInfo.CellDocuments.empty()) {
        // No printable copies (no printing document): the screen layout scaled.
        const TRDTableItemFormattingInfo& screen = Table->Layout;
        FormattingInfo.Clear();
        for (int32_t w : screen.ColumnWidths)
            FormattingInfo.ColumnWidths.push_back(ScaleToDeviceX(w, &FScaling));
        for (int32_t x : screen.ColumnLefts)
            FormattingInfo.ColumnLefts.push_back(ScaleToDeviceX(x, &FScaling));
        for (int32_t h : screen.RowHeights)
            FormattingInfo.RowHeights.push_back(ScaleToDeviceY(h, &FScaling));
        for (int32_t y : screen.RowTops)
            FormattingInfo.RowTops.push_back(ScaleToDeviceY(y, &FScaling));
        FormattingInfo.Width = ScaleToDeviceX(screen.Width, &FScaling);
        FormattingInfo.Height = ScaleToDeviceY(screen.Height, &FScaling);
    } else
        Table->LayoutTable(docWidth, FormattingInfo, false, true, canvas);
    // The bottom of the last row closes the list of tops.
    const int rows = RowCount();
    // Splitting needs one top more than there are rows; InitSplit refuses a layout without it. The
    // entry is added only when there is exactly one top and one height per row, so a list that
    // already has its closing entry gets no second one.
    if (rows > 0 && int(FormattingInfo.RowTops.size()) == rows && int(FormattingInfo.RowHeights.size()) == rows) {
        // With a last top of 900, a height of 40, padding 2, border 1 and spacing 3, unscaled, the
        // closing entry is 900 + 40 + 9 = 949. The sum is made in 64 bits and capped, so a huge
        // table cannot wrap to a negative top.
        const int64_t bottom =
            int64_t(FormattingInfo.RowTops.back()) + FormattingInfo.RowHeights.back()
            + Table->ScaleY(2 * (int64_t(Table->GetCellVPadding()) + Table->GetCellBorderWidth())
                            + Table->GetCellVSpacing());
        FormattingInfo.RowTops.push_back(int32_t(std::min<int64_t>(bottom, INT32_MAX)));
    }
    Width = FormattingInfo.Width;
    Height = FormattingInfo.Height;
}

// B is what the table's outer border takes at one end, V the spacing between rows, P what a row
// adds to its content, and T0 the height above the first row that is not a heading, which each
// part keeps free. At scale 1, padding 2, border 1 and spacing 3 give P = 2 * 3 + 3 = 9.
TRDTablePrintInfo::TSpacing TRDTablePrintInfo::Spacing(const TRDResolutionInfo& resolution) const
{
    TSpacing s;
    s.B = ScaleToDeviceY(Table->GetBorderWidth() + Table->GetBorderVSpacing(), &resolution);
    s.V = ScaleToDeviceY(Table->GetCellVSpacing(), &resolution);
    s.P = 2 * ScaleToDeviceY(Table->GetCellVPadding() + Table->GetCellBorderWidth(), &resolution) + s.V;
    s.T0 = FormattingInfo.RowTops.empty()
               ? 0
               : FormattingInfo.RowTops[size_t(HeadingRows)] - ScaleToDeviceY(Table->GetCellBorderWidth(), &resolution);
    return s;
}

bool TRDTablePrintInfo::HasPlaceholder() const
{
    // A nil entry at the end of the parts stands for the rest of the table, not cut yet. InitSplit
    // adds it, SplitAt puts each new part before a fresh one, and it goes away when the last row
    // is placed.
    return PartsList.Count() > 0 && PartsList.GetItem(PartsList.Count() - 1) == nullptr;
}

void TRDTablePrintInfo::DeletePlaceholder()
{
    if (HasPlaceholder())
        PartsList.Delete(PartsList.Count() - 1);
}

bool TRDTablePrintInfo::IgnoresContentHeight(const TRDTableCellData& cell) const
{
    return cell.BestHeightReplacesContent(Table->Options & rdtoIgnoreContentHeight);
}

// The separator belongs to the main document, so the root is asked, however deeply this table is
// nested. Another kind of root has no footnote pages here and costs nothing.
int TRDTablePrintInfo::SeparatorHeight() const
{
    TCustomRDData* root = FPrinting ? FPrinting->GetAbsoluteRootData() : nullptr;
    auto* main = dynamic_cast<TCustomMainPtblRDData*>(root);
    return main ? main->PrintOwner.SeparatorHeight() : 0;
}

namespace {

// The most pages a cell's copy can take: one per draw item, and for a split
// item inside it (a table, a picture) as many as its parts can be.
int64_t PrintCellPageBound(const TRDPrintCellCopy& copy)
{
    int64_t bound = 1;
    const TRDDrawLines& items = copy.DrawItems();
    for (int d = 0; d < items.Count(); ++d) {
        // A nested table gives its own bound instead of its present number of parts, as it may not
        // have been cut yet. That calls back into this function for its cells, down through all
        // levels.
        if (auto* table = dynamic_cast<const TRDTablePrintInfo*>(items[d]))
            bound += table->PartBound();
        else if (auto* multi = dynamic_cast<const TRDMultiDrawItemInfo*>(items[d]))
            bound += 1 + multi->PartsList.Count();
        else
            ++bound;
    }
    return bound;
}

}  // namespace

// A limit that stops a pagination which makes no progress, not an estimate. Three rows of one cell
// with two plain draw items each give 4 + 3 * 3 = 13. It reads the copies without binding them, so
// SplitAt can ask at any time.
int64_t TRDTablePrintInfo::PartBound() const
{
    int64_t bound = int64_t(RowCount()) + 1;
    for (int i = 0; i < FCopyCount; ++i)
        bound += PrintCellPageBound(FCopies[size_t(i)]);
    return bound;
}

bool TRDTablePrintInfo::InitSplit(const TRDResolutionInfo&)
{
    // A table is cut when its rows may be split or when some row asks for a page break; otherwise
    // it stays whole. The placeholder added below is what CanSplitFirst looks for, so this has to
    // run before it.
    if (!(Table->PrintOptions & rdtoRowsSplit) && !Table->HasRowPageBreaks(-1, -1))
        return false;
    // The layout needs a top for every row and the bottom.
    if (HeadingRows >= RowCount() || int(FormattingInfo.RowTops.size()) != RowCount() + 1)
        return false;
    if (!HasPlaceholder())
        PartsList.Add(nullptr);
    return true;
}

// ---- footnotes of the cells ----

namespace {

// Calls visit(copy, drawItemNo) for each draw item of the cell copies in the
// first rows of a table of rowCount x colCount cells; a copy that ignores footnotes is passed over when asked, and the
// walk ends early when visit answers false.
template <class Visit>
void PrintCellEachDrawItem(const TRDTablePrintInfo& info, int rowCount, int colCount, int rows, bool skipIgnoring,
                           Visit&& visit)
{
    for (int r = 0; r < std::min(rows, rowCount); ++r)
        for (int c = 0; c < colCount; ++c) {
            // Each step binds the next cell, so visit may use the copy only during its call and
            // must not ask this table for another cell meanwhile. Nested tables have a shared
            // document of their own and may be entered freely.
            TCellPtblRDData* copy = info.CellDocument(r, c);
            if (!copy || (skipIgnoring && copy->IgnoresFootnotes()))
                continue;
            // A false answer leaves the draw items of this cell only; the walk goes on with the
            // next copy. A visitor that has nothing more to do must answer false there again.
            for (int d = 0; d < copy->DrawItems.Count(); ++d)
                if (!visit(*copy, d))
                    break;
        }
}

} // namespace

void TRDTablePrintInfo::AddFootnotesOfRows(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, int rows,
                                           bool countHeights)
{
    PrintCellEachDrawItem(*this, RowCount(), ColCount(), rows, true, [&](TCellPtblRDData& copy, int d) {
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(copy.DrawItems[d])) {
            multi->AddFootnotes(footnotes, height, countHeights);
            return true;
        }
        TRDFootnotePtblRDData* footnote = PrintCellFootnoteOf(copy, d);
        // A footnote already on the page's list is neither added nor charged a second time.
        if (!footnote || (footnotes && footnotes->IndexOf(footnote) >= 0))
            return true;
        // The first footnote of a page also pays for the separator. With a room of 500, no list
        // yet, a separator of 10 and footnotes of 30 and 20, the height becomes 460 and then 440.
        const bool created = !footnotes;
        if (created)
            footnotes = std::make_unique<TRDFootnoteRefList>();
        footnotes->Add(footnote);
        if (auto* mark = dynamic_cast<TRDFootnoteDrawItem*>(copy.DrawItems[d]))
            mark->FootnoteDocument = footnote;
        footnote->ReferenceDocument = &copy;
        // The document is shared between cells, so it alone does not tell where the mark is. The
        // copy is noted beside it, to be bound again when the reference is followed.
        footnote->ReferenceCopy = copy.Copy();
        footnote->ReferenceDrawItem = d;
        if (countHeights) {
            height -= footnote->FootnoteHeight();
            if (created)
                height -= SeparatorHeight();
        }
        return true;
    });
}

// Only measures: no list is read or changed, so heights are taken off for each mark met. The flag
// carries the separator over nested tables and repeated calls, so that it is charged once.
// Starting from 0, the height comes out negative.
void TRDTablePrintInfo::CountFootnotesOfRows(int& height, bool& separatorCounted, int rows)
{
    PrintCellEachDrawItem(*this, RowCount(), ColCount(), rows, true, [&](TCellPtblRDData& copy, int d) {
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(copy.DrawItems[d])) {
            multi->CountFootnotes(height, separatorCounted);
            return true;
        }
        if (TRDFootnotePtblRDData* footnote = PrintCellFootnoteOf(copy, d)) {
            height -= footnote->FootnoteHeight();
            if (!separatorCounted) {
                separatorCounted = true;
                height -= SeparatorHeight();
            }
        }
        return true;
    });
}

void TRDTablePrintInfo::RemoveFootnotesOfRows(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height,
                                              int rows, bool countHeights)
{
    PrintCellEachDrawItem(*this, RowCount(), ColCount(), rows, false, [&](TCellPtblRDData& copy, int d) {
        // Removing needs a list, and it may be dropped in the middle of the walk, by a nested
        // table or by the last footnote going. Copies that ignore footnotes are walked too; what
        // is not on the list is simply not found.
        if (!footnotes)
            return false;
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(copy.DrawItems[d])) {
            multi->RemoveFootnotes(footnotes, height, countHeights);
            return true;
        }
        if (PrintCellTakeBackFootnote(PrintCellFootnoteOf(copy, d), footnotes, height, countHeights)
            && countHeights)
            height += SeparatorHeight();
        return true;
    });
}

void TRDTablePrintInfo::AddFootnotes(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, bool countHeights)
{
    AddFootnotesOfRows(footnotes, height, RowCount(), countHeights);
}

void TRDTablePrintInfo::CountFootnotes(int& height, bool& separatorCounted)
{
    CountFootnotesOfRows(height, separatorCounted, RowCount());
}

void TRDTablePrintInfo::RemoveFootnotes(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height,
                                        bool countHeights)
{
    RemoveFootnotesOfRows(footnotes, height, RowCount(), countHeights);
}

// ---- splitting ----

struct TRDTablePrintInfo::TSplit {
    const TRDResolutionInfo& Resolution;
    TSpacing S;
    bool A;  // footnotes take height
    bool F;  // the page starts here
    std::unique_ptr<TRDFootnoteRefList>& Q;
    TRDTablePrintPart* N = nullptr;
    // The place of the current row within the part; it moves together with the table row and
    // returns to 0 when the part is made again.
    int K = 0;
    // The last row for which the part was made again because of footnotes, or -1. The page height
    // is already reduced for rows up to this one, so their footnotes must not take room a second
    // time.
    int Retry = -1;
    // Copies that keep a page made for this part (cells continued on it).
    std::vector<TRDPrintCellCopy*> Continued;
};

// Tells whether each cell starting in the row can show its fixed height and its first block in the
// room. The room is passed on by reference, so footnotes of the first blocks can reduce it, and
// callers compare it afterwards to see whether they did.
bool TRDTablePrintInfo::RowStartFits(int row, int& room, bool onlySecondLine, bool footnotesTakeHeight,
                                     const TRDResolutionInfo& resolution)
{
    const TSpacing s = Spacing(resolution);
    for (int c = 0; c < ColCount();) {
        TRDTableCellData* cell = Table->GetCell(row, c);
        if (!cell) {
            ++c;
            continue;
        }
        // A fixed height is required even where the content is not measured, with one unit of
        // tolerance: height 40 and P 9 need a room of 48.
        if (ScaleToDeviceY(cell->BestHeight, &resolution) + s.P - 1 > room)
            return false;
        if (TCellPtblRDData* copy = CellDocument(row, c); copy && !IgnoresContentHeight(*cell))
            if (!FirstBlockFits(*copy, room, onlySecondLine, footnotesTakeHeight, resolution))
                return false;
        c += std::max(1, cell->ColSpan);
    }
    return true;
}

bool TRDTablePrintInfo::CanSplitFirst(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight,
                                      bool, bool startsPage)
{
    if (PartsList.Count() == 0)
        return false;
    const TSpacing s = Spacing(resolution);
    int y = s.T0;
    // The footnotes of the heading rows share the first page with the first row. The count is
    // negative, so subtracting it moves the start down: a T0 of 100 and footnotes of 40 give 140.
    if (footnotesTakeHeight && HeadingRows > 0) {
        int taken = 0;
        bool separator = false;
        CountFootnotesOfRows(taken, separator, HeadingRows);
        y -= taken;
    }
    const int h = height - s.B;
    const int room0 = h - y - 2 * ScaleToDeviceY(Table->GetCellVPadding() + Table->GetCellBorderWidth(), &resolution);
    int room = room0;
    const int row = HeadingRows;
    if (footnotesTakeHeight) {
        const bool fits = RowStartFits(row, room, startsPage, true, resolution);
        if (!fits)
            return false;
        // The room came through unchanged, so no footnote took any and the test just made is
        // final. Otherwise the row is tested again below in the reduced room, this time without
        // charging the footnotes.
        if (room == room0)
            return true;
    }
    if (!startsPage)
        for (int c = 0; c < ColCount(); ++c)
            if (TRDTableCellData* cell = Table->GetCell(row, c))
                if (ScaleToDeviceY(cell->BestHeight, &resolution) + s.P - 1 > room)
                    return false;
    // At the start of a page the answer is yes even if the row does not fit, since the next page
    // would offer no more room and the table would never be placed.
    return RowStartFits(row, room, startsPage, false, resolution) || startsPage;
}

// Answers how far the row must reach below its top for this cell. c is the page of the cell to
// show: 0 for none, 1 for a cell starting here, more for one going on from the part before.
int TRDTablePrintInfo::CellBottomOnPage(TSplit& s, int mainRow, int mainCol, int c, bool footnoteFlag, int& room)
{
    if (c == 0)
        return 0;
    TRDTableCellData* cell = Table->GetCell(mainRow, mainCol);
    const int p = s.S.P;
    int d = ScaleToDeviceY(cell->BestHeight, &s.Resolution);
    // A fixed height that fits on no page is cut to the page it starts.
    if (room < d + p - 1 && s.K == 0 && s.F)
        d = room - p + 1;
    if (!IgnoresContentHeight(*cell)) {
        TCellPtblRDData* copy = CellDocument(mainRow, mainCol);
        int f;
        if (!copy)
            f = ScaleToDeviceY(cell->DocumentHeight, &s.Resolution);
        else {
            const int before = room;
            const bool takes = s.A && mainRow > s.Retry;
            if (c == 1) {
                // A trial page, made to measure the cell. If the content does not end on it, room
                // + 100 puts the row's bottom past the page, which makes SplitAt stop at this row.
                copy->FillCellPage(room, s.Q, takes);
                f = copy->IsCellFinished() ? copy->LastPageHeight() : room + 100;
                int ignored = 0;
                // The trial is taken back with its footnotes, as the real page is made once the
                // row's place is settled. The height is not counted back into the room: the loss
                // is how SplitAt learns that footnotes need space.
                copy->ResetCellPages(s.Q, ignored, false, false);
            } else {
                // The cell goes on with its page c (its pages before it are
                // those of the parts before).
                const bool filled = copy->FillCellPage(room, s.Q, takes);
                // Unlike a trial, this page stays. It is noted so that SplitAt can undo it when it
                // makes the part again; otherwise the cell would go on one page too far.
                if (filled)
                    s.Continued.push_back(copy->Copy());
                if (copy->IsCellFinished())
                    f = filled ? copy->LastPageHeight() : 0;
                else {
                    f = room;
                    // The cell fills the rest of the page and still has content, so the part ends
                    // in this row.
                    s.N->LastRowComplete = false;
                }
            }
            // Each trial starts with an empty list and so pays for the separator again, though an
            // earlier cell of the row has paid. With a separator of 10 and footnotes of 30 and 20,
            // a room of 500 falls to 460, then to 430, and is put right to 440.
            if (footnoteFlag && room != before)
                room += SeparatorHeight();
        }
        d = std::max(d, f);
    }
    // The row's extent below its top: content, padding, borders and the
    // spacing to the next row, as the layout places rows.
    return d + p;
}

// Gives the cells of the rows that have no page yet their whole content as one page, which also
// puts their footnotes on the page's list. Footnotes take no height here, because SplitAt has
// already reduced the page for them.
void TRDTablePrintInfo::FinishCells(TSplit& s, int firstRow, int lastRow)
{
    const TRDTablePrintPart* n = s.N;
    const int b0 = n->PartRows.GetItem(0);
    for (int r = firstRow; r <= std::min(lastRow, RowCount() - 1); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            int mainRow = r, mainCol = c;
            TRDTableCellData* cell = Table->GetCell(r, c);
            // In the first row of a continued part, a cell may come from a row above. It is found
            // through its main cell and handled only in its own column, so a wide cell is not
            // visited twice.
            if (!cell && r == b0 && n->TopCellPages)
                cell = Table->Rows->GetMainCell(r, c, mainCol, mainRow);
            if (!cell || mainCol != c)
                continue;
            // The cell ended on an earlier part and shows nothing here.
            if (r == b0 && n->TopCellPages && n->TopCellPages->GetItem(c) == 0)
                continue;
            TCellPtblRDData* copy = CellDocument(mainRow, mainCol);
            if (!copy || (copy->Pages && copy->Pages->Count() > 0))
                continue;
            int height = PrintCellWholePage;
            copy->FillCellPage(height, s.Q, false);
        }
}

// Makes the next part of the table. True means that more is to come and the placeholder is still
// last in the list; false means the table is done and the placeholder gone. The page height comes
// back reduced by what the footnotes took.
bool TRDTablePrintInfo::SplitAt(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight,
                                int& pageHeight, std::unique_ptr<TRDFootnoteRefList>& footnotes, bool startsPage)
{
    const int rowCount = RowCount(), colCount = ColCount();
    // 1. Where this part starts.
    TRDTablePrintPart* previous = nullptr;
    int b = HeadingRows;
    if (PartsList.Count() >= 2) {
        previous = Part(HasPlaceholder() ? PartsList.Count() - 2 : PartsList.Count() - 1);
        // The last entry of PartRows only closes the list, so the one before it is the last row
        // shown. With 3, 4, 5, 5 that is row 5: the next part starts at 5 if it was cut and at 6
        // if it was complete. With 3, 4, 5 it is row 4, and row 5 comes next.
        b = previous->PartRows.GetItem(previous->PartRows.Count() - 2) + (previous->LastRowComplete ? 1 : 0);
    }
    if (b >= rowCount) {
        DeletePlaceholder();
        return false;
    }
    // Every part shows at least one more row or one more page of a cut
    // cell: more parts than that means the pagination does not move on.
    if (PartsList.Count() > PartBound())
        throw ERichDocError("Internal printing error");
    TSplit s{resolution, Spacing(resolution), footnotesTakeHeight, startsPage, footnotes, nullptr, 0, -1, {}};
    // 2. The heading rows' footnotes belong to the table's first page.
    int h = height;
    if (!previous && HeadingRows > 0) {
        int delta = 0;
        AddFootnotesOfRows(footnotes, delta, HeadingRows, footnotesTakeHeight);
        pageHeight += delta;
        h += delta;
    }
    // 3. The room and the new part.
    h += s.S.V - s.S.B;
    const int h0 = h;
    // Heading rows that leave no room for a row on a page of their own can
    // never be printed with one. (Their footnotes, on the first part only,
    // may push that part's rows past the page: later parts have the room.)
    if ((previous || startsPage) && HeadingRows > 0
        && int64_t(s.S.T0) + s.S.P > int64_t(height) + s.S.V - s.S.B)
        throw ERichDocError("Internal printing error");
    auto made = std::make_unique<TRDTablePrintPart>();
    TRDTablePrintPart* n = made.get();
    s.N = n;
    n->FormattingInfo = &FormattingInfo;
    n->HeadingRowsHeight = FormattingInfo.RowTops[size_t(HeadingRows)] - FormattingInfo.RowTops[0];
    DeletePlaceholder();
    PartsList.Add(std::move(made));
    PartsList.Add(nullptr);
    // The cells the part before cut are those this part begins with. The list is moved, not
    // copied; ResetLastPart moves it back when this part is undone.
    if (previous)
        n->TopCellPages = std::move(previous->BottomCellPages);
    const int b0 = b;
    const auto restart = [&] {
        n->PartRowTops.Clear();
        n->PartRows.Clear();
        n->PartRowTops.Add(s.S.T0);
        n->PartRows.Add(b0);
        n->LastRowComplete = true;
        s.K = 0;
        b = b0;
    };
    restart();
    // 4. Rows while they fit.
    bool stopped = false;
    while (b < rowCount) {
        // The room for a cell's content: with h = 700, a row top of 100 and P = 9 it is 591. A
        // change of this value after the cells are measured means that footnotes took space.
        int room = h - n->PartRowTops.GetItem(s.K) - s.S.P;
        const int room0 = room;
        bool changedBefore = false;
        for (int col = 0; col < colCount; ++col) {
            int c = 1, mainRow = b, mainCol = col;
            TRDTableCellData* cell;
            // Only the first row of a part can hold cells going on from the part before, possibly
            // from rows above it. In later rows each cell starts fresh with page 1.
            if (s.K == 0 && n->TopCellPages) {
                cell = Table->Rows->GetMainCell(b, col, mainCol, mainRow);
                if (!cell || mainCol != col)
                    continue;
                c = n->TopCellPages->GetItem(col);
            } else
                cell = Table->GetCell(b, col);
            if (!cell || c <= 0)
                continue;
            const bool flag = b > s.Retry && !footnotes && changedBefore;
            const int bottom = CellBottomOnPage(s, mainRow, mainCol, c, flag, room);
            // The span is counted from the current row and cut at the table's end. A cell of row 2
            // over three rows, continued at row 3, ends in row 4 and so covers two rows of this
            // part.
            const int lastRow = std::min(rowCount - 1, mainRow + std::max(1, cell->RowSpan) - 1);
            n->SetRowBottom(s.K, lastRow - b + 1, bottom);
            if (room != room0)
                changedBefore = true;
            if (b <= s.Retry)
                room = room0;
        }
        // The row's place is final if no footnote took room, or if the part was already made again
        // for it. The page ends at this row when a cell goes on, when the next row wants a new
        // page, or when the bottom comes within one unit of the page's end.
        if (b <= s.Retry || room == room0) {
            const bool breakNext = b + 1 < rowCount && Table->Rows->Row(b + 1)->PageBreakBefore;
            if (!n->LastRowComplete || breakNext || n->PartRowTops.GetItem(s.K + 1) >= h - 1) {
                stopped = true;
                break;
            }
            ++s.K;
            ++b;
            continue;
        }
        // Footnotes of this row took room: the part is made again from its
        // first row, the row placed with the room the footnotes leave.
        for (TRDPrintCellCopy* copy : s.Continued) {
            int ignored = 0;
            copy->Bind().UndoLastCellPage(footnotes, ignored, false);
        }
        s.Continued.clear();
        // Only what the footnotes took is removed: a room going from 591 to 551 turns h from 700
        // into 660. The losses of later rows add up, so h only gets smaller, and the rise of Retry
        // keeps the part from being made again twice for one row.
        h -= room0 - std::max(room, 0);
        s.Retry = b;
        restart();
    }
    if (stopped) {
        // The bottom of the row that stopped the loop, and entries made by longer spans, are
        // dropped. The last top left is that of row b, from which the rest of the page is
        // measured.
        while (n->PartRowTops.Count() > s.K + 1) {
            n->PartRowTops.Delete(n->PartRowTops.Count() - 1);
            n->PartRows.Delete(n->PartRows.Count() - 1);
        }
    }
    // 5, 6. The rest of the table fits.
    n->Height = n->PartRowTops.GetItem(n->PartRowTops.Count() - 1) + s.S.B - s.S.V;
    if (!stopped && n->LastRowComplete) {
        // When footnotes take height and no row made the part start again, h still equals h0 and
        // there is nothing to charge or list. The cells then stay without pages and show their
        // whole content.
        if (!footnotesTakeHeight || s.Retry >= 0) {
            FinishCells(s, b0, b - 1);
            pageHeight += h - h0;
        }
        DeletePlaceholder();
        return false;
    }
    // 7. The row at which the page ends.
    bool startsHere = startsPage;
    if (b > b0)
        startsHere = false;
    int room = h - n->PartRowTops.GetItem(n->PartRowTops.Count() - 1) - s.S.P;
    // Row b may start here, or, if its first blocks do not fit, goes to the next part whole. The
    // part's own first row is not asked: it has to show something, or the pagination would stand
    // still.
    bool ok = true;
    if (b > b0) {
        const int room0 = room;
        if (footnotesTakeHeight) {
            ok = RowStartFits(b, room, startsHere, b > s.Retry, resolution);
            if (ok && room != room0)
                ok = RowStartFits(b, room, startsHere, false, resolution);
        } else
            ok = RowStartFits(b, room, startsHere, false, resolution);
    }
    // From here on b is the last row shown on this part, and the cells looked at below are those
    // that reach into it.
    if (!ok)
        --b;
    n->BottomCellPages = std::make_unique<TRDIntegerList>();
    for (int c = 0; c < colCount; ++c)
        n->BottomCellPages->Add(0);
    int y = 0;
    for (int col = colCount - 1; col >= 0; --col) {
        int mainRow = b, mainCol = col;
        TRDTableCellData* cell = Table->Rows->GetMainCell(b, col, mainCol, mainRow);
        if (!cell)
            continue;
        // Jumping to the main cell's column makes the walk from the right meet a cell over several
        // columns once.
        col = mainCol;
        if (n->TopCellPages && mainRow <= b0 && n->TopCellPages->GetItem(mainCol) == 0)
            continue;
        // The cell counts as starting in the next part until it is found finished or cut below.
        n->BottomCellPages->SetItem(mainCol, 1);
        TCellPtblRDData* copy = CellDocument(mainRow, mainCol);
        if (!copy)
            continue;
        const int u = std::max(0, mainRow - b0);
        const int top = n->PartRowTops.GetItem(std::min(u, n->PartRowTops.Count() - 1));
        int cellRoom = h - top - s.S.P;
        const bool fixed = IgnoresContentHeight(*cell);
        // A cell continued from the part before already got its page in the loop above. A cell
        // starting here gets its first page now, in the room below its own first row, which may
        // lie above b.
        if ((!copy->Pages || copy->Pages->Count() == 0) && !fixed)
            copy->FillCellPage(cellRoom, footnotes, false);
        if (!copy->Pages || copy->Pages->Count() == 0 || copy->IsCellFinished()) {
            // At least the cell's fixed height, but never past the page (a
            // fixed height taller than a page is cut to it).
            const int best = ScaleToDeviceY(cell->BestHeight, &resolution);
            const int content = fixed && cell->BestHeight > 0 ? best : std::max(copy->LastPageHeight(), best);
            y = std::max(y, int(std::min<int64_t>(int64_t(top) + content + s.S.P, h)));
            // Nothing of a finished cell is left for the next part if its last row is shown here
            // or it reaches further down. If row b was put off and the cell ends above it, the
            // column keeps 1 for the new cell.
            if (ok || mainRow + std::max(1, cell->RowSpan) - 1 > b)
                n->BottomCellPages->SetItem(mainCol, 0);
        } else {
            // After two pages the entry is 3: the page the next part begins with.
            n->BottomCellPages->SetItem(mainCol, copy->PagesFilled() + 1);
            n->LastRowComplete = false;
        }
    }
    if (!footnotesTakeHeight || s.Retry >= 0) {
        FinishCells(s, b0, b);
        pageHeight += h - h0;
    }
    if (ok) {
        // The closing entry is the bottom of the tallest cell, or the end of the page when some
        // cell was cut.
        n->PartRowTops.Add(n->LastRowComplete ? y : h);
        n->PartRows.Add(b);
        n->Height = n->PartRowTops.GetItem(n->PartRowTops.Count() - 1) + s.S.B - s.S.V;
    }
    // No cell goes on, so the next part needs no list of cells and starts plainly with the
    // following row.
    if (n->LastRowComplete) {
        n->BottomCellPages.reset();
        if (b + 1 >= rowCount) {
            DeletePlaceholder();
            return false;
        }
    } else {
        n->PartRowTops.SetItem(n->PartRowTops.Count() - 1, h);
        n->Height = h + s.S.B - s.S.V;
    }
    // A row that does not start here starts the next part: the cells ending
    // above it kept entry 1 (they start there), the cells crossing it go on.
    if (!ok)
        n->LastRowComplete = true;
    return true;
}

void TRDTablePrintInfo::ResetParts(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight,
                                   bool countHeights)
{
    if (PartsList.Count() == 0) {
        if (footnotes)
            RemoveFootnotes(footnotes, pageHeight, countHeights);
        return;
    }
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            if (TCellPtblRDData* copy = CellDocument(r, c))
                copy->ResetCellPages(footnotes, pageHeight, r < HeadingRows, countHeights);
    if (HeadingRows > 0 && footnotes)
        RemoveFootnotesOfRows(footnotes, pageHeight, HeadingRows, countHeights);
    TRDTablePrintDrawItem::ResetParts(footnotes, pageHeight, countHeights);
}

void TRDTablePrintInfo::ResetLastPart(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight,
                                      bool countHeights)
{
    if (PartsList.Count() == 0) {
        if (footnotes)
            RemoveFootnotes(footnotes, pageHeight, countHeights);
        return;
    }
    for (int i = PartsList.Count() - 1; i >= 0; --i) {
        TRDTablePrintPart* part = Part(i);
        // The nil placeholder is passed over: the last part is the last real entry.
        if (!part)
            continue;
        if (part->PartRows.Count() >= 2) {
            const int first = part->FirstRow();
            for (int c = 0; c < ColCount(); ++c) {
                if (part->TopCellPages && part->TopCellPages->GetItem(c) <= 0)
                    continue;
                int mainRow = 0, mainCol = 0;
                if (!Table->Rows->GetMainCell(first, c, mainCol, mainRow) || mainCol != c)
                    continue;
                // A cell of the first row may have pages on earlier parts and loses just the
                // latest one. Cells of the later rows began in this part, so below all their pages
                // go.
                if (TCellPtblRDData* copy = CellDocument(mainRow, mainCol))
                    copy->UndoLastCellPage(footnotes, pageHeight, countHeights);
            }
            for (int r = first + 1; r <= part->LastRow(); ++r)
                for (int c = 0; c < ColCount(); ++c)
                    if (TCellPtblRDData* copy = CellDocument(r, c))
                        copy->ResetCellPages(footnotes, pageHeight, false, countHeights);
        }
        if (i > 0 && Part(i - 1))
            // The part before keeps the cells it cut.
            Part(i - 1)->BottomCellPages = std::move(part->TopCellPages);
        else if (i == 0 && HeadingRows > 0 && footnotes)
            // The heading rows' footnotes came with the first part.
            RemoveFootnotesOfRows(footnotes, pageHeight, HeadingRows, countHeights);
        PartsList.Delete(i);
        break;
    }
    TRDTablePrintDrawItem::ResetLastPart(footnotes, pageHeight, countHeights);
}

// ---- a part as RDF ----

bool TRDTablePrintInfo::GetPartRows(int partIndex, int& firstRow, int& rowCount, int& headingRows) const
{
    if (partIndex < 0 || partIndex >= PartsList.Count())
        return false;
    const TRDTablePrintPart* part = Part(partIndex);
    // The placeholder, and a part without both a row and its closing entry, have no rows to
    // report. The results are then left untouched.
    if (!part || part->PartRows.Count() < 2)
        return false;
    firstRow = part->FirstRow();
    rowCount = part->RowCount();
    headingRows = HeadingRows;
    return true;
}

int TRDTablePrintInfo::CellPageIndex(int partIndex, int row, int col) const
{
    if (partIndex < 0 || partIndex >= PartsList.Count())
        return 1;
    const TRDTablePrintPart* part = Part(partIndex);
    // Only the first row of a part can show a later page of a cell; all else starts with page 1.
    // The answer may also be 0, for a cell that ended on an earlier part.
    if (!part || !part->TopCellPages || part->PartRows.Count() < 2 || row != part->FirstRow() || col < 0
        || col >= part->TopCellPages->Count())
        return 1;
    return part->TopCellPages->GetItem(col);
}

bool TRDTablePrintInfo::SaveCellPage(int row, int col, int page, TRDStream& stream)
{
    TCellPtblRDData* copy = CellDocument(row, col);
    if (!copy)
        return false;
    const int64_t start = stream.Position();
    const int32_t placeholder = 0;
    // The length is not known before the block is written, so four bytes are held free and filled
    // in afterwards. The stream has to allow moving back.
    stream.WriteBuffer(&placeholder, 4);
    // A fresh layout record, no background, no colour: as a cell's own block.
    copy->CheckSource();
    TRDLayoutInfo layout;
    // A copy that was never paged has its whole content as page 1, whatever page is asked for.
    copy->PageToSave = copy->Pages ? page : 1;
    copy->SaveRDF(stream, 2, &layout, nullptr, clNone);
    const int64_t end = stream.Position();
    const int32_t length = int32_t(end - start - 4);
    // The length leaves out its own four bytes and is written lowest byte first on any machine:
    // 300 becomes 2C 01 00 00.
    char bytes[4] = {char(length & 0xFF), char((length >> 8) & 0xFF), char((length >> 16) & 0xFF),
                     char((length >> 24) & 0xFF)};
    stream.SetPosition(start);
    stream.WriteBuffer(bytes, 4);
    // Back to the end, so that what the caller writes next does not overwrite the block.
    stream.SetPosition(end);
    return true;
}

std::unique_ptr<TRDTablePrintDrawItem> MakeTablePrintInfo(TRDTableItemInfo* table, TCustomRDData* printing,
                                                          const TRDResolutionInfo* scaling)
{
    // A document that cannot be printed casts to nil, which gives a table without cell copies,
    // laid out from the scaled screen layout.
    return std::make_unique<TRDTablePrintInfo>(table, dynamic_cast<TCustomPrintableRDData*>(printing), scaling);
}
