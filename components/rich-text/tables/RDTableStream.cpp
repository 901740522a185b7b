// The table's file forms: component streaming of the table and its cells, and its RDF record.

#include "tables/RDTableStream.h"

#include <QtCore/QtEndian>

#include <algorithm>

#include "AnsiText.h"
#include "ComponentStream.h"
#include "core/RDError.h"
#include "core/RDFStream.h"
#include "core/RDGraphUtils.h"
#include "document/RDFDocIO.h"
#include "layout/CRDFData.h"
#include "styles/RDStyleStream.h"
#include "tables/RDTable.h"

namespace {

// The position of a name is the number that the table's getter and setter use for the style, so 0
// is rdtbRaised and 1 is rdtbLowered. Reordering the list would change what is written and read
// for the same number.
const QStringList StreamBorderStyleNames = {QStringLiteral("rdtbRaised"), QStringLiteral("rdtbLowered"),
                                            QStringLiteral("rdtbColor"), QStringLiteral("rdtbRaisedColor"),
                                            QStringLiteral("rdtbLoweredColor")};
const QStringList StreamVAlignNames = {QStringLiteral("rdcTop"), QStringLiteral("rdcMiddle"),
                                       QStringLiteral("rdcBottom"), QStringLiteral("rdcVDefault")};
// Shared by the table and its cells. The cell code casts the index straight to and from
// TRDItemBackgroundStyle, so the list has to follow the order of that enum.
const QStringList StreamBackgroundStyleNames = {QStringLiteral("rdbsColor"), QStringLiteral("rdbsStretched"),
                                                QStringLiteral("rdbsTiled"), QStringLiteral("rdbsCentered")};
const QStringList StreamOptionNames = {
    QStringLiteral("rdtoEditing"),        QStringLiteral("rdtoRowSizing"),
    QStringLiteral("rdtoColSizing"),      QStringLiteral("rdtoRowSelect"),
    QStringLiteral("rdtoColSelect"),      QStringLiteral("rdtoNoCellSelect"),
    QStringLiteral("rdtoRTFSaveCellPixelBestWidth"), QStringLiteral("rdtoRTFAllowAutofit"),
    QStringLiteral("rdtoHideGridLines"),  QStringLiteral("rdtoOverlappingCorners"),
    QStringLiteral("rdtoCellBelowBorders"), QStringLiteral("rdtoIgnoreContentWidth"),
    QStringLiteral("rdtoIgnoreContentHeight")};
const QStringList StreamPrintOptionNames = {QStringLiteral("rdtoHalftoneBorders"), QStringLiteral("rdtoRowsSplit"),
                                            QStringLiteral("rdtoWhiteBackground")};

constexpr TRDTableOptions StreamDefaultOptions =
    rdtoEditing | rdtoRowSizing | rdtoColSizing | rdtoRowSelect | rdtoColSelect;
constexpr TRDTablePrintOptions StreamDefaultPrintOptions = rdtoHalftoneBorders | rdtoRowsSplit;

using TTable = TRDTableItemInfo;
using TCell = TRDTableCellData;

// An integer property of the table read and set through its accessors.
void StreamTableInt(TPropTable<TTable>& t, const char* name, int (TTable::*get)() const, void (TTable::*set)(int),
                    int def)
{
    // A value equal to def is not written, so a reader sees nothing and the table keeps what it
    // had. Changing a default therefore changes the meaning of files already written. The lambdas
    // hold copies of the accessors and of def, since they outlive this call.
    t.Add(
        QString::fromLatin1(name), [=](const TTable& o) { return (o.*get)() != def; },
        [=](TComponentWriter& w, const TTable& o) { w.WriteInteger((o.*get)()); },
        [=](TComponentReader& r, TTable& o) { (o.*set)(r.ReadInteger()); });
}

void StreamTableColor(TPropTable<TTable>& t, const char* name, int (TTable::*get)() const, void (TTable::*set)(int),
                      TColor def)
{
    // The accessors work with int while the stream works with TColor. The default is compared
    // after the cast, so both sides have the same type.
    t.Add(
        QString::fromLatin1(name), [=](const TTable& o) { return TColor((o.*get)()) != def; },
        [=](TComponentWriter& w, const TTable& o) { w.WriteColor(TColor((o.*get)())); },
        [=](TComponentReader& r, TTable& o) { (o.*set)(int(r.ReadColor())); });
}

void StreamTableEnum(TPropTable<TTable>& t, const char* name, int (TTable::*get)() const, void (TTable::*set)(int),
                     int def, const QStringList& names)
{
    // The value goes out as a name, not a number. The lambdas keep their own copy of the list, and
    // value() gives an empty string, not a crash, for a number outside it.
    t.Add(
        QString::fromLatin1(name), [=](const TTable& o) { return (o.*get)() != def; },
        [=](TComponentWriter& w, const TTable& o) { w.WriteIdent(names.value((o.*get)())); },
        [=](TComponentReader& r, TTable& o) { (o.*set)(r.ReadEnum(names)); });
}

// The table's published properties in published order.
const TPropTable<TTable>& StreamTableProps()
{
    // Built on the first call and shared from then on. TRDTableSW::Write walks Props in the order
    // of these calls, so that order is the order in the file; reading goes by property name.
    static const TPropTable<TTable> table = [] {
        TPropTable<TTable> t;
        t.Set("Options", &TTable::Options, StreamDefaultOptions, StreamOptionNames)
            .Set("PrintOptions", &TTable::PrintOptions, StreamDefaultPrintOptions, StreamPrintOptionNames);
        StreamTableInt(t, "BestWidth", &TTable::GetBestWidth, &TTable::SetBestWidth, 0);
        StreamTableColor(t, "Color", &TTable::GetColorValue, &TTable::SetColor, clWindow);
        StreamTableEnum(t, "BackgroundStyle", &TTable::GetBackgroundStyleValue, &TTable::SetBackgroundStyleValue, 0,
                        StreamBackgroundStyleNames);
        StreamTableInt(t, "HeadingRowCount", &TTable::GetHeadingRowCount, &TTable::SetHeadingRowCount, 0);
        t.Str("TextRowSeparator", &TTable::TextRowSeparator, QStringLiteral("\r\n"))
            .Str("TextColSeparator", &TTable::TextColSeparator, QStringLiteral("\r\n"));
        StreamTableInt(t, "BorderWidth", &TTable::GetBorderWidth, &TTable::SetBorderWidth, 0);
        StreamTableColor(t, "BorderColor", &TTable::GetBorderColor, &TTable::SetBorderColor, clWindowText);
        StreamTableColor(t, "BorderLightColor", &TTable::GetBorderLightColor, &TTable::SetBorderLightColor,
                         clBtnHighlight);
        StreamTableEnum(t, "BorderStyle", &TTable::GetBorderStyleValue, &TTable::SetBorderStyleValue, 0,
                        StreamBorderStyleNames);
        StreamTableInt(t, "BorderVSpacing", &TTable::GetBorderVSpacing, &TTable::SetBorderVSpacing, 2);
        StreamTableInt(t, "BorderHSpacing", &TTable::GetBorderHSpacing, &TTable::SetBorderHSpacing, 2);
        // The generic lambda returns a const reference for a const table and a mutable one
        // otherwise, so the same accessor serves writing and reading.
        t.Nested("VisibleBorders", [](auto& o) -> auto& { return o.VisibleBorders; }, BooleanRectPropTable());
        StreamTableInt(t, "CellBorderWidth", &TTable::GetCellBorderWidth, &TTable::SetCellBorderWidth, 0);
        StreamTableColor(t, "CellBorderColor", &TTable::GetCellBorderColor, &TTable::SetCellBorderColor,
                         clWindowText);
        StreamTableColor(t, "CellBorderLightColor", &TTable::GetCellBorderLightColor,
                         &TTable::SetCellBorderLightColor, clBtnHighlight);
        // For the three paddings the table itself decides whether a value is stored, through its
        // Is...Stored methods, so no fixed default is compared here.
        t.Add(
            QStringLiteral("CellHPadding"), [](const TTable& o) { return o.IsCellHPaddingStored(); },
            [](TComponentWriter& w, const TTable& o) { w.WriteInteger(o.GetCellHPadding()); },
            [](TComponentReader& r, TTable& o) { o.SetCellHPadding(r.ReadInteger()); });
        t.Add(
            QStringLiteral("CellVPadding"), [](const TTable& o) { return o.IsCellVPaddingStored(); },
            [](TComponentWriter& w, const TTable& o) { w.WriteInteger(o.GetCellVPadding()); },
            [](TComponentReader& r, TTable& o) { o.SetCellVPadding(r.ReadInteger()); });
        t.Add(
            QStringLiteral("CellPadding"), [](const TTable& o) { return o.IsCellPaddingStored(); },
            [](TComponentWriter& w, const TTable& o) { w.WriteInteger(o.GetCellPadding()); },
            [](TComponentReader& r, TTable& o) { o.SetCellPadding(r.ReadInteger()); });
        // The default is 1, rdtbLowered, unlike the table's own BorderStyle, whose default is 0,
        // rdtbRaised.
        StreamTableEnum(t, "CellBorderStyle", &TTable::GetCellBorderStyleValue, &TTable::SetCellBorderStyleValue, 1,
                        StreamBorderStyleNames);
        StreamTableInt(t, "VRuleWidth", &TTable::GetVRuleWidth, &TTable::SetVRuleWidth, 0);
        StreamTableColor(t, "VRuleColor", &TTable::GetVRuleColor, &TTable::SetVRuleColor, clWindowText);
        StreamTableInt(t, "HRuleWidth", &TTable::GetHRuleWidth, &TTable::SetHRuleWidth, 0);
        StreamTableColor(t, "HRuleColor", &TTable::GetHRuleColor, &TTable::SetHRuleColor, clWindowText);
        StreamTableInt(t, "CellVSpacing", &TTable::GetCellVSpacing, &TTable::SetCellVSpacing, 2);
        StreamTableInt(t, "CellHSpacing", &TTable::GetCellHSpacing, &TTable::SetCellHSpacing, 2);
        // An int in the table but a Boolean in the file: any value other than 0 is written as true
        // and comes back as 1.
        t.Add(
            QStringLiteral("VOutermostRule"), [](const TTable& o) { return o.GetVOutermostRule() != 0; },
            [](TComponentWriter& w, const TTable& o) { w.WriteBoolean(o.GetVOutermostRule() != 0); },
            [](TComponentReader& r, TTable& o) { o.SetVOutermostRule(r.ReadBoolean() ? 1 : 0); });
        t.Add(
            QStringLiteral("HOutermostRule"), [](const TTable& o) { return o.GetHOutermostRule() != 0; },
            [](TComponentWriter& w, const TTable& o) { w.WriteBoolean(o.GetHOutermostRule() != 0); },
            [](TComponentReader& r, TTable& o) { o.SetHOutermostRule(r.ReadBoolean() ? 1 : 0); });
        return t;
    }();
    return table;
}

// A cell's published properties in published order.
const TPropTable<TCell>& StreamCellProps()
{
    static const TPropTable<TCell> table = [] {
        TPropTable<TCell> t;
        t.Color("Color", &TCell::Color, clNone)
            .Color("BorderColor", &TCell::BorderColor, clNone)
            .Color("BorderLightColor", &TCell::BorderLightColor, clNone)
            .Int("BestWidth", &TCell::BestWidth, 0)
            .Int("BestHeight", &TCell::BestHeight, 0)
            .Nested("VisibleBorders", [](auto& o) -> auto& { return o.VisibleBorders; }, BooleanRectPropTable())
            .Enum("VAlign", &TCell::VAlign, TRDCellVAlign::rdcVDefault, StreamVAlignNames);
        // Added by hand because the style is reached through a getter and a setter, not through a
        // public field like the properties above.
        t.Add(
            QStringLiteral("BackgroundStyle"),
            [](const TCell& o) { return o.GetBackgroundStyle() != TRDItemBackgroundStyle::rdbsColor; },
            [](TComponentWriter& w, const TCell& o) {
                w.WriteIdent(StreamBackgroundStyleNames.value(int(o.GetBackgroundStyle())));
            },
            [](TComponentReader& r, TCell& o) {
                o.SetBackgroundStyle(TRDItemBackgroundStyle(r.ReadEnum(StreamBackgroundStyleNames)));
            });
        t.Str("BackgroundImageFileName", &TCell::BackgroundImageFileName).Str("Hint", &TCell::Hint);
        return t;
    }();
    return table;
}

// "BackgroundImg": the picture's class name (a 32-bit length and its
// characters), then the picture as a binary block.
QByteArray StreamSavePicture(const TGraphic& graphic)
{
    TRDMemoryStream stream;
    const QByteArray name = graphic.ClassName().toLatin1();
    char length[4];
    // The length is written as four little-endian bytes on every platform, which StreamLoadPicture
    // expects. With a class name of 7 characters the picture starts at byte 11.
    qToLittleEndian<int32_t>(int32_t(name.size()), length);
    stream.WriteBuffer(length, 4);
    stream.WriteBuffer(name.constData(), name.size());
    RDFSaveGraphicBinary(stream, graphic);
    return stream.ToBytes();
}

// The picture of a "BackgroundImg" value; lengths are checked against the
// value's bytes, and only registered picture classes are made.
std::unique_ptr<TGraphic> StreamLoadPicture(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        throw ERichDocError("Invalid background picture");
    const int32_t nameLength = qFromLittleEndian<int32_t>(bytes.constData());
    // The subtraction is on the side of the size, which is at least 4 here, so a huge length read
    // from the data cannot overflow the test.
    if (nameLength <= 0 || nameLength > bytes.size() - 4)
        throw ERichDocError("Invalid background picture");
    const QString className = QString::fromLatin1(bytes.constData() + 4, nameLength);
    // Without an installed hook, or with a class name the hook does not know, there is no picture
    // object and the read fails below.
    std::unique_ptr<TGraphic> graphic = CreateGraphicHook ? CreateGraphicHook(className) : nullptr;
    if (!graphic)
        throw ERichDocError("Unknown picture class");
    TRDMemoryStream stream;
    stream.LoadFromBytes(bytes);
    stream.SetPosition(4 + nameLength);
    // The picture has to use up the value exactly; leftover bytes count as damage just like a
    // picture that will not load.
    if (!RDFLoadGraphicBinary(stream, *graphic) || stream.Position() != stream.Size())
        throw ERichDocError("Invalid background picture");
    return graphic;
}

// The main cell covering (row, col) and where it stands; nil when the grid
// holds none there (a broken grid).
TCell* StreamMainCell(const TTable& table, int row, int col, int& mainRow, int& mainCol)
{
    for (int r = row; r >= 0; --r)
        for (int c = col; c >= 0; --c)
            if (TCell* cell = table.GetCell(r, c)) {
                // A cell found on the way up and left counts only if its spans reach the position.
                // For position (3, 2), a cell at (1, 1) with 3 rows and 2 columns qualifies, since
                // 1 + 3 > 3 and 1 + 2 > 2; a plain cell at (3, 1) is passed over.
                if (r + cell->RowSpan > row && c + cell->ColSpan > col) {
                    mainRow = r;
                    mainCol = c;
                    return cell;
                }
            }
    return nullptr;
}

bool StreamCellWritesContent(const TCell& cell)
{
    // WriteRowCells sets SkipContent for the time of one write, so that an unselected cell keeps
    // its place and properties but loses its content and background picture.
    return !cell.SkipContent;
}

// The content of a cell of a printed page part: the page of its printable
// copy that the part shows (none for page 0); false when the cell has no copy.
bool StreamWritePartCellData(TComponentWriter& w, const TRDTableStreamSaveInfo& info, int row, int col, int page)
{
    // True with nothing written means that the part shows this cell empty. The caller must not
    // fall back to the cell's own content then, or the text would appear again in every part.
    if (page <= 0)
        return true;
    TRDMemoryStream data;
    // Nothing has been written to w at this point, so the caller can still write the cell's own
    // content under the same property name.
    if (!info.PrintItem->SaveCellPage(row, col, page, data))
        return false;
    w.WritePropName(QStringLiteral("C.Data"));
    w.WriteBinary(data.ToBytes());
    return true;
}

// page: the page of the cell's printable copy a printed part shows, or -1
// for the cell's own content.
void StreamWriteCell(TComponentWriter& w, TCell& cell, const TRDTableStreamSaveInfo* info = nullptr, int row = 0,
                     int col = 0, int page = -1)
{
    w.WriteComponentStart(QStringLiteral("TD"), QString());
    TPropTable<TCell> const& props = StreamCellProps();
    // Only values that differ from their defaults are written. The prefix "C." keeps a cell's
    // properties apart, and StreamReadCell refuses a name without it.
    for (const TProp<TCell>& p : props.Props)
        if (p.Stored(cell)) {
            w.WritePropName(QStringLiteral("C.") + p.Name);
            p.Write(w, cell);
        }
    // A page of -1, or a missing print item, leads to the cell's own content. So does a cell that
    // has no printable copy.
    const bool fromCopy = info && info->PrintItem && page >= 0 && StreamWritePartCellData(w, *info, row, col, page);
    if (!fromCopy && StreamCellWritesContent(cell) && cell.HasContent(true)) {
        TRDMemoryStream data;
        cell.SaveRDFBlock(data);
        w.WritePropName(QStringLiteral("C.Data"));
        w.WriteBinary(data.ToBytes());
    }
    if (StreamCellWritesContent(cell) && cell.GetBackgroundImage() && !cell.GetBackgroundImage()->Empty()) {
        w.WritePropName(QStringLiteral("C.BackgroundImg"));
        w.WriteBinary(StreamSavePicture(*cell.GetBackgroundImage()));
    }
    w.WriteComponentEnd();
}

void StreamReadCell(TComponentReader& r, TCell& cell)
{
    QString className;
    QString name;
    r.ReadComponentStart(className, name);
    // The class name has to match exactly, while the property names below are compared without
    // regard to case.
    if (className != QLatin1String("TD"))
        r.Fail("Invalid cell component");
    while (!r.EndOfList()) {
        const QString prop = r.ReadPropName();
        if (!prop.startsWith(QLatin1String("C."), Qt::CaseInsensitive))
            throw EComponentStreamError(("Property " + prop + " does not exist").toStdString());
        const QString own = prop.mid(2);
        if (own.compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0) {
            TRDMemoryStream data;
            data.LoadFromBytes(r.ReadBinary());
            // The block has to end exactly where the value ends. A table inside this content is
            // read by a nested call of ReadRDFLine, which is how the reading depth grows.
            if (!cell.LoadRDFBlock(data) || data.Position() != data.Size())
                throw ERichDocError("Invalid cell data");
        } else if (own.compare(QLatin1String("BackgroundImg"), Qt::CaseInsensitive) == 0) {
            const QByteArray bytes = r.ReadBinary();
            // An empty value leaves the background as it is. The loaded picture is a temporary,
            // freed at the end of this statement, so its pointer means nothing afterwards.
            if (!bytes.isEmpty())
                cell.SetBackgroundImage(StreamLoadPicture(bytes).get());
        } else {
            StreamCellProps().Read(r, own, cell);
        }
    }
    r.ReadComponentEnd();
}

// The rows a write covers.
std::vector<int> StreamWrittenRows(const TRDTableStreamSaveInfo& info)
{
    std::vector<int> rows;
    // Heading rows come first but stop at StartRow, so that no row is listed twice. With
    // HeadingRows 2, StartRow 5 and RowCount 3 the rows are 0, 1, 5, 6, 7; with StartRow 1 they
    // are 0, 1, 2, 3.
    if (info.PartMode)
        for (int r = 0; r < std::min(info.HeadingRows, info.StartRow); ++r)
            rows.push_back(r);
    for (int r = info.StartRow; r < info.StartRow + info.RowCount; ++r)
        rows.push_back(r);
    return rows;
}

// Writes the value of the "C" property for one range of the table. It keeps references only, so
// the table, the wrapper and the info have to outlive it.
class TStreamWriter {
public:
    TStreamWriter(TTable& table, TD& wrapper, const TRDTableStreamSaveInfo& info)
        : FTable(table), FWrapper(wrapper), FInfo(info)
    {
    }

    // Writes the row count, the column count and then a list holding both spans and a TD component
    // for each cell. StreamReadCells reads the same sequence, so the two have to change together.
    void WriteCells(TComponentWriter& w)
    {
        const int n = int(StreamWrittenRows(FInfo).size());
        // The count includes the heading rows of a page part. For no rows the 0 is the whole
        // value, and the reader likewise stops after it.
        w.WriteInteger(n);
        if (n <= 0)
            return;
        w.WriteInteger(FInfo.ColCount);
        w.WriteValueType(TValueType::vaList);
        FTable.DisableMouse();
        try {
            for (int r : StreamWrittenRows(FInfo))
                WriteRowCells(w, r);
        } catch (...) {
            // The mouse has to be enabled again on this path as well, or a failed save would leave
            // the table without it.
            FTable.EnableMouse();
            throw;
        }
        FTable.EnableMouse();
        w.WriteListEnd();
    }

private:
    void WriteRowCells(TComponentWriter& w, int r)
    {
        const int lastCol = FInfo.StartCol + FInfo.ColCount;
        for (int c = FInfo.StartCol; c < lastCol; ++c) {
            int mainRow = r;
            int mainCol = c;
            TCell* cell = FTable.GetCell(r, c);
            // Heading rows above a page part are written whole; the part's
            // rows end where the part ends.
            const bool heading = FInfo.PartMode && r < FInfo.StartRow;
            // Each block limits the row spans of its own cells. With HeadingRows 2 and StartRow 5,
            // a cell at row 1 with RowSpan 3 is written with span 1, since row 2 is not part of
            // what is written.
            const int blockEnd = heading ? std::min(FInfo.HeadingRows, FInfo.StartRow) : FInfo.StartRow + FInfo.RowCount;
            if (!cell && heading)
                continue;
            if (!cell) {
                // A cell cut by the range's top or left edge is written once,
                // at the first position of the range that it covers.
                cell = StreamMainCell(FTable, r, c, mainRow, mainCol);
                // A cell whose main position lies inside the range was written there already, so
                // the positions it covers add nothing. The reader skips the same positions,
                // because merging leaves them without a cell.
                if (!cell || (mainRow >= FInfo.StartRow && mainCol >= FInfo.StartCol))
                    continue;
                // Of all the positions a cut cell covers, only its first row and first column
                // inside the range pass. A cell at (1, 0) spanning 3 rows is written at (2, 0)
                // when the range starts at row 2.
                if (r != std::max(mainRow, FInfo.StartRow) || c != std::max(mainCol, FInfo.StartCol))
                    continue;
            }
            // The span is what remains of the cell from c on, cut at the right edge of the range.
            // With StartCol 1, ColCount 3 and a cell at column 0 of ColSpan 3, it is min(3, 2) =
            // 2.
            const int colSpan = std::min(FInfo.StartCol + FInfo.ColCount - c, cell->ColSpan + mainCol - c);
            const int rowSpan = std::min(blockEnd - r, cell->RowSpan + mainRow - r);
            w.WriteInteger(colSpan);
            w.WriteInteger(rowSpan);
            // The selected range is widened to take in whole merged cells, so it can hold cells
            // that are not selected. These are still written, as the grid would have holes without
            // them, but with no content.
            const bool skip = FInfo.SelectionMode && FInfo.CellSelected && !FInfo.CellSelected(r, c);
            const bool wasSkipping = cell->SkipContent;
            if (skip)
                cell->SkipContent = true;
            FWrapper.C = cell;
            try {
                // The printable copy is found under the cell's main position, while the page to
                // show is asked for at the position inside the part. Heading cells are not tied to
                // a page and go out with their own content.
                if (FInfo.PartMode && FInfo.PrintItem && !heading)
                    StreamWriteCell(w, *cell, &FInfo, mainRow, mainCol,
                                    FInfo.PrintItem->CellPageIndex(FInfo.PartIndex, r, c));
                else
                    StreamWriteCell(w, *cell);
            } catch (...) {
                // The flag belongs to the live table, so it gets its earlier value back on failure
                // too; otherwise later saves would drop this cell's content.
                cell->SkipContent = wasSkipping;
                throw;
            }
            cell->SkipContent = wasSkipping;
            FWrapper.C = nullptr;
        }
    }

    TTable& FTable;
    TD& FWrapper;
    const TRDTableStreamSaveInfo& FInfo;
};

bool StreamHasRowVAlign(const TTable& table, const TRDTableStreamSaveInfo& info)
{
    // The list is left out when each written row is aligned to the top. One differing row is
    // enough to have the values of all the written rows stored, because the list has no row
    // numbers.
    for (int r : StreamWrittenRows(info))
        if (table.Rows->Row(r)->VAlign != TRDCellVAlign::rdcTop)
            return true;
    return false;
}

bool StreamHasRowPageBreaks(const TTable& table, const TRDTableStreamSaveInfo& info)
{
    for (int r : StreamWrittenRows(info))
        if (table.Rows->Row(r)->PageBreakBefore)
            return true;
    return false;
}

// The depth of tables being read inside each other's cells, on this thread.
thread_local int GStreamReadDepth = 0;

// Counts one level of reading for as long as the object lives, so the count also falls when an
// exception leaves the read. Copying is ruled out because a copy would lower the count twice.
class TStreamReadDepth {
public:
    TStreamReadDepth()
    {
        // The check comes before the increment. A constructor that throws gets no destructor call,
        // so counting first would leave the level raised for good on this thread.
        if (GStreamReadDepth >= RDTableMaxStreamNesting)
            throw ERichDocError("Tables nested too deep");
        ++GStreamReadDepth;
    }
    ~TStreamReadDepth() { --GStreamReadDepth; }
    TStreamReadDepth(const TStreamReadDepth&) = delete;
    TStreamReadDepth& operator=(const TStreamReadDepth&) = delete;
};

// Reads what WriteCells wrote. With StartRow 0 the grid is built anew; otherwise the cells go into
// rows that have to exist already, from StartRow down. An error part way leaves a half-filled
// table, which ReadRDFLine then empties.
void StreamReadCells(TComponentReader& r, TTable& table, TD& wrapper, const TRDTableStreamSaveInfo& info)
{
    const int32_t n = r.ReadInteger();
    if (n < 0)
        r.Fail("Invalid row count");
    table.MarkChanged();
    if (n == 0) {
        table.Rows->Clear();
        return;
    }
    const int32_t m = r.ReadInteger();
    // The product is formed in 64 bits and checked before any row is made, so counts from damaged
    // data can neither overflow it nor ask for an enormous grid.
    if (m < 0 || int64_t(n) * m > RDTableMaxStreamCells)
        r.Fail("Invalid table size");
    if (info.StartRow == 0) {
        table.Rows->Clear();
        table.Rows->AddRows(n, m);
    } else if (table.ColCount() < m) {
        throw EComponentStreamError("Wrong end of cells list");
    }
    if (r.ReadValueType() != TValueType::vaList)
        r.Fail("Invalid cells list");
    // Rows beyond the table's end are not read. If the data holds cells for them, those are still
    // in the list after the loop and the end check refuses the value.
    const int lastRow = std::min<int64_t>(int64_t(info.StartRow) + n, table.RowCount());
    for (int b = info.StartRow; b < lastRow; ++b)
        for (int col = 0; col < m; ++col) {
            // A position without a cell was taken up by an earlier merge, and the writer stored
            // nothing for it. After a first cell with column span 2, position (b, 1) is passed
            // over and the next record belongs to (b, 2).
            if (!table.GetCell(b, col))
                continue;
            if (r.EndOfList())
                throw EComponentStreamError("Wrong end of cells list");
            const int32_t colSpan = r.ReadInteger();
            const int32_t rowSpan = r.ReadInteger();
            if (colSpan < 1 || rowSpan < 1)
                r.Fail("Invalid cell span");
            // The spans are applied before the content is read, and the cell is fetched again
            // afterwards, so the content goes into the cell that stands there after the merge.
            table.Rows->MergeCells(b, col, colSpan, rowSpan, true, true);
            wrapper.C = table.GetCell(b, col);
            StreamReadCell(r, *wrapper.C);
            ++wrapper.LoadCount;
            wrapper.Loaded();
            wrapper.C = nullptr;
        }
    // Cells left over mean that the spans and the grid size do not agree, so the data is refused.
    if (!r.EndOfList())
        throw EComponentStreamError("Wrong end of cells list");
}

// "RowVAlign" and "RowPageBreakBefore": one value per row from StartRow;
// entries past the table's last row are read and dropped.
template <typename Read>
void StreamReadRowList(TComponentReader& r, TTable& table, const TRDTableStreamSaveInfo& info, Read&& read)
{
    if (r.ReadValueType() != TValueType::vaList)
        r.Fail("Invalid row list");
    // The callback has to take exactly one value from the reader on each call, also when it is
    // handed a null row; otherwise the loop would lose its place in the list.
    for (int row = info.StartRow; !r.EndOfList(); ++row)
        read(row < table.RowCount() ? table.Rows->Row(row) : nullptr);
}

}  // namespace

// ---- the wrappers ----

TRDTableStreamSaveInfo::TRDTableStreamSaveInfo(const TRDTableItemInfo& table)
    : RowCount(table.RowCount()), ColCount(table.ColCount())
{
}

// Produces the whole table as one component. The "C" property has to come before the row lists:
// reading it rebuilds the rows, which would discard alignments and page breaks read earlier.
QByteArray TRDTableSW::Write(const TRDTableStreamSaveInfo& info)
{
    // The table's own properties go under "T.".
    TComponentWriter out;
    out.WriteComponentStart(QStringLiteral("TRDTableSW"), QString());
    for (const TProp<TTable>& p : StreamTableProps().Props)
        if (p.Stored(*T)) {
            out.WritePropName(QStringLiteral("T.") + p.Name);
            p.Write(out, *T);
        }
    if (T->GetBackgroundImage() && !T->GetBackgroundImage()->Empty()) {
        out.WritePropName(QStringLiteral("T.BackgroundImg"));
        out.WriteBinary(StreamSavePicture(*T->GetBackgroundImage()));
    }
    out.WritePropName(QStringLiteral("C"));
    TStreamWriter(*T, *CellWrapper, info).WriteCells(out);
    if (StreamHasRowVAlign(*T, info)) {
        out.WritePropName(QStringLiteral("RowVAlign"));
        out.WriteValueType(TValueType::vaList);
        // One value for each written row in the order of the cells, heading rows included, so that
        // the reader can match values to rows by counting.
        for (int r : StreamWrittenRows(info))
            out.WriteInteger(int(T->Rows->Row(r)->VAlign));
        out.WriteListEnd();
    }
    if (StreamHasRowPageBreaks(*T, info)) {
        out.WritePropName(QStringLiteral("RowPageBreakBefore"));
        out.WriteValueType(TValueType::vaList);
        for (int r : StreamWrittenRows(info))
            out.WriteBoolean(T->Rows->Row(r)->PageBreakBefore);
        out.WriteListEnd();
    }
    out.WriteComponentEnd();
    return out.Data();
}

void TRDTableSW::Read(const QByteArray& data, const TRDTableStreamSaveInfo& info)
{
    // Taken before anything is parsed and held until the method ends, so tables inside the cells'
    // content count on top of this one.
    const TStreamReadDepth depth;
    TComponentReader r(data);
    QString className;
    QString name;
    r.ReadComponentStart(className, name);
    if (className != QLatin1String("TRDTableSW"))
        r.Fail("Invalid table component");
    bool cellsRead = false;
    while (!r.EndOfList()) {
        const QString prop = r.ReadPropName();
        if (prop.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
            StreamReadCells(r, *T, *CellWrapper, info);
            cellsRead = true;
        } else if (prop.compare(QLatin1String("RowVAlign"), Qt::CaseInsensitive) == 0) {
            StreamReadRowList(r, *T, info, [&](TRDTableRow* row) {
                const int32_t value = r.ReadInteger();
                // The number is checked before the cast, so no value outside TRDCellVAlign reaches
                // a row. It is read and checked for surplus rows too, to keep the list in step.
                if (value < 0 || value > int(TRDCellVAlign::rdcVDefault))
                    r.Fail("Invalid row alignment");
                if (row)
                    row->VAlign = TRDCellVAlign(value);
            });
        } else if (prop.compare(QLatin1String("RowPageBreakBefore"), Qt::CaseInsensitive) == 0) {
            StreamReadRowList(r, *T, info, [&](TRDTableRow* row) {
                const bool value = r.ReadBoolean();
                if (row)
                    row->PageBreakBefore = value;
            });
        } else if (prop.startsWith(QLatin1String("T."), Qt::CaseInsensitive)) {
            const QString own = prop.mid(2);
            if (own.compare(QLatin1String("BackgroundImg"), Qt::CaseInsensitive) == 0) {
                const QByteArray bytes = r.ReadBinary();
                if (!bytes.isEmpty())
                    T->SetBackgroundImageEx(StreamLoadPicture(bytes).get());
            } else {
                StreamTableProps().Read(r, own, *T);
            }
        } else {
            throw EComponentStreamError(("Property " + prop + " does not exist").toStdString());
        }
    }
    r.ReadComponentEnd();
    // A component without cells, or with bytes behind its end, is refused even though its
    // properties were read without an error.
    if (!r.AtEnd() || !cellsRead)
        r.Fail("Invalid table component");
}

// ---- the RDF record ----

void TRDTableItemInfo::WriteRDFRecord(TRDStream& stream, TCustomRDData* rdData, const TRDTableStreamSaveInfo* info,
                                      const QByteArray& name, int paraNo) const
{
    const bool binary = rdData->GetRDFOptions() & rdfoSaveBinary;
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + 3, paraNo, ItemOptions, binary ? 2 : 0,
                       Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, name);
    SaveRDFExtraProperties(stream);
    RDFWriteLine(stream, "1");
    auto* self = const_cast<TRDTableItemInfo*>(this);
    const TRDTableStreamSaveInfo whole(*this);
    const TRDTableStreamSaveInfo* const was = StreamSaveInfo;
    // Points at the caller's info or at a local one, so the earlier pointer has to be back before
    // this method returns or throws. Keeping the old value, not null, lets writes nest.
    self->StreamSaveInfo = info ? info : &whole;
    QByteArray component;
    try {
        TRDTableSW wrapper;
        wrapper.T = self;
        component = wrapper.Write(*StreamSaveInfo);
    } catch (...) {
        self->StreamSaveInfo = was;
        throw;
    }
    self->StreamSaveInfo = was;
    if (binary) {
        RDFWriteBinaryBlock(stream, component);
    } else {
        // In text form the component becomes a single line of hex digits, since its raw bytes
        // could hold line breaks and upset the line count in the header.
        QByteArray hex;
        RDFStringToHex(component, hex);
        RDFWriteLine(stream, hex);
    }
}

void TRDTableItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int itemNo, int paraNo,
                               const QByteArray& name, bool, int partCode) const
{
    // A printed page part (part code: the part's index + 1): the heading
    // rows and the part's rows, each cut cell with the page the part shows.
    if (partCode > 0)
        if (auto* printed = dynamic_cast<TCustomRDFormattedData*>(rdData))
            for (int d = 0; d < printed->DrawItems.Count(); ++d) {
                auto* print = dynamic_cast<TRDTablePrintDrawItem*>(printed->DrawItems[d]);
                if (!print || printed->DrawItems[d]->ItemNo != itemNo)
                    continue;
                TRDTableStreamSaveInfo info(*this);
                // If the print item cannot name the part's rows, the search ends and the whole
                // table is written below, as it is when no print item belongs to itemNo.
                if (!print->GetPartRows(partCode - 1, info.StartRow, info.RowCount, info.HeadingRows))
                    break;
                info.PartMode = true;
                info.PrintItem = print;
                info.PartIndex = partCode - 1;
                WriteRDFRecord(stream, rdData, &info, name, paraNo);
                return;
            }
    WriteRDFRecord(stream, rdData, nullptr, name, paraNo);
}

void TRDTableItemInfo::SaveRDFSelection(TRDStream& stream, TCustomRDData* rdData, int paraNo) const
{
    auto* self = const_cast<TRDTableItemInfo*>(this);
    TRDTableStreamSaveInfo info(*this);
    int top = 0, left = 0, rows = 0, cols = 0;
    // The normalized bounds are used so that the range holds merged cells on its edges whole. An
    // open editor does not count here, and without marked cells the info keeps the size of the
    // whole table.
    if (self->GetNormalizedSelectionBounds(false, top, left, rows, cols)) {
        info.SelectionMode = true;
        info.StartRow = top;
        info.StartCol = left;
        info.RowCount = rows;
        info.ColCount = cols;
        info.CellSelected = [self](int row, int col) { return self->IsCellSelected(row, col); };
    }
    const int itemNo = self->GetMyItemNo();
    // The table's number may not fit the document being written; the record then gets an empty
    // name.
    const QByteArray name = itemNo >= 0 && itemNo < rdData->ItemCount() ? rdData->TextOfItem(itemNo) : QByteArray();
    WriteRDFRecord(stream, rdData, &info, name, paraNo);
}

bool TRDTableItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData*, int dataMode, int lineNo, int lineCount,
                                   QByteArray& name, int& readMode, int& readState)
{
    // The name, "1" and the component at least.
    if (lineCount < 3)
        return false;
    if (lineNo == 0) {
        name = line;
        return true;
    }
    // The last line is tested first and the one before it next; whatever lies between the name and
    // those two is an extra property. With 3 lines there are none.
    if (lineNo == lineCount - 1) {
        readState = 2;
        QByteArray data = line;
        if (dataMode != 2 && !RDFHexToString(line, data))
            return false;
        // Reading runs with the info of the whole table, so the cells replace the present grid and
        // are not put into existing rows.
        const TRDTableStreamSaveInfo whole(*this);
        const TRDTableStreamSaveInfo* const was = StreamSaveInfo;
        StreamSaveInfo = &whole;
        TRDTableSW wrapper;
        wrapper.T = this;
        bool read = true;
        try {
            wrapper.Read(data, whole);
        } catch (const std::exception&) {
            // Damaged data, a refused size or merge, a picture that cannot be
            // made, or memory running out: a failed read.
            read = false;
        }
        // After a failure the wrapper can still point at the cell being read, because
        // StreamReadCells clears the pointer only after a successful read. It is released before
        // Rows->Clear() below removes that cell.
        wrapper.CellWrapper->Release();
        StreamSaveInfo = was;
        if (!read) {
            // What was read is dropped: the table is left empty.
            Rows->Clear();
            MarkChanged();
        }
        return read;
    }
    if (lineNo == lineCount - 2) {
        // In data mode 2 the component that follows is a binary block and not a line of hex, so
        // readMode has to be switched here, one line ahead of it.
        if (dataMode == 2)
            readMode = 1;
        return true;
    }
    ReadRDFExtraLine(line);
    return true;
}
