// The table's RTF: its colours, and its rows with their cells, whose
// documents write themselves through the document RTF writer.

#include "tables/RDTable.h"

#include <algorithm>
#include <optional>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "core/RDGraphUtils.h"
#include "core/RDLists.h"
#include "layout/CRDFData.h"
#include "items/RDRTFWriter.h"
#include "styles/RDStyle.h"
#include "tables/RDTableLayout.h"

namespace {

QByteArray TrtfNum(int n) { return QByteArray::number(n); }

// A canvas at the screen's resolution, for laying out a table that no
// control shows (nothing is drawn on it).
struct TrtfLayoutCanvas {
    TrtfLayoutCanvas() : Image(1, 1, QImage::Format_RGB32)
    {
        // Converts dots per inch to dots per metre: 96 becomes 3780. The resolution is set before
        // the painter begins on the image.
        const int dotsPerMeter = qRound(GetScreenPixelsPerInch() / 0.0254);
        Image.setDotsPerMeterX(dotsPerMeter);
        Image.setDotsPerMeterY(dotsPerMeter);
        Painter.begin(&Image);
    }
    ~TrtfLayoutCanvas() { Painter.end(); }
    // The member order matters: the painter works on the image and the canvas is built from the
    // painter, so they are created in this order and destroyed in reverse.
    QImage Image;
    QPainter Painter;
    TCanvas Canvas{Painter};
};

// The border-kind keywords of one side.
QByteArray TrtfBorderKind(TRDTableBorderStyle style, int width, TColor color, const TRDColorList& colors)
{
    // Raised and lowered kinds carry no colour of their own. The others write the colour's index,
    // so the colour must already be in the list.
    switch (style) {
    case TRDTableBorderStyle::rdtbRaised: return "\\brdroutset\\brdrw" + TrtfNum(width);
    case TRDTableBorderStyle::rdtbLowered: return "\\brdrinset\\brdrw" + TrtfNum(width);
    default:
        return "\\brdrs\\brdrw" + TrtfNum(width) + "\\brdrcf"
               + TrtfNum(colors.IndexOf(static_cast<int32_t>(color)));
    }
}

// Adds what TrtfBorderKind may later look up for a style. The light colour matters just for the
// two coloured relief styles, where two sides use it.
void TrtfAddBorderColors(TRDColorList& colors, TRDTableBorderStyle style, TColor color, TColor light)
{
    switch (style) {
    case TRDTableBorderStyle::rdtbRaised:
    case TRDTableBorderStyle::rdtbLowered:
        colors.AddUnique(clBtnHighlight);
        colors.AddUnique(clBtnShadow);
        colors.AddUnique(clBtnFace);
        break;
    case TRDTableBorderStyle::rdtbColor: colors.AddUnique(color); break;
    case TRDTableBorderStyle::rdtbRaisedColor:
    case TRDTableBorderStyle::rdtbLoweredColor:
        colors.AddUnique(color);
        colors.AddUnique(light);
        break;
    }
}

}  // namespace

// Must run before SaveRTF, which writes colours as indexes into the same list. It gathers the
// table's colours, then those of its cells and their documents.
void TRDTableItemInfo::FillRTFTables(TRDColorList& colors, TRDIntegerList* listOverrides, TCustomRDData*) const
{
    colors.AddUnique(FColor);
    TrtfAddBorderColors(colors, FBorderStyle, FBorderColor, FBorderLightColor);
    TrtfAddBorderColors(colors, FCellBorderStyle, FCellBorderColor, FCellBorderLightColor);
    if (FVRuleWidth > 0)
        colors.AddUnique(FVRuleColor);
    if (FHRuleWidth > 0)
        colors.AddUnique(FHRuleColor);
    for (int r = 0; r < RowCount(); ++r) {
        const TRDTableRow* row = Rows->Row(r);
        for (int c = 0; c < row->Count(); ++c) {
            TRDTableCellData* cell = row->GetCell(c);
            // Positions covered by a spanning cell hold no cell, and the covering cell is visited
            // at its own position.
            if (!cell)
                continue;
            colors.AddUnique(cell->Color);
            colors.AddUnique(cell->BorderColor);
            colors.AddUnique(cell->BorderLightColor);
            // The cell's document adds to the same colour and list tables, so its indexes agree
            // with the table's.
            MakeNestedDocumentRTFTables(cell, colors, listOverrides);
        }
    }
}

// The prefix selects the keyword family: "tr" gives \trbrdrl and "cl" gives \clbrdrl for the left
// side. A width of zero or less writes nothing, and so does a hidden side.
QByteArray TRDTableItemInfo::RtfBorderSides(TRDTableBorderStyle style, int width, TColor color, TColor lightColor,
                                            const TRDBooleanRect& visible, const char* prefix,
                                            const TRDRTFExportContext& context) const
{
    if (width <= 0)
        return {};
    // Pixels become twips here: a width of 2 at 15 twips per pixel is written as 30.
    const int w = RoundHalfEven(width * context.TwipsPerPixel);
    // The light colour goes to the left and top for a raised coloured border and to the right and
    // bottom for a lowered one. Other styles use the main colour on all four sides.
    TColor leftTop = color;
    TColor rightBottom = color;
    if (style == TRDTableBorderStyle::rdtbRaisedColor)
        leftTop = lightColor;
    else if (style == TRDTableBorderStyle::rdtbLoweredColor)
        rightBottom = lightColor;
    const QByteArray p(prefix);
    const TRDColorList& colors = *context.Colors;
    QByteArray s;
    if (visible.Left)
        s += '\\' + p + "brdrl" + TrtfBorderKind(style, w, leftTop, colors);
    if (visible.Top)
        s += '\\' + p + "brdrt" + TrtfBorderKind(style, w, leftTop, colors);
    if (visible.Right)
        s += '\\' + p + "brdrr" + TrtfBorderKind(style, w, rightBottom, colors);
    if (visible.Bottom)
        s += '\\' + p + "brdrb" + TrtfBorderKind(style, w, rightBottom, colors);
    return s;
}

// Writes each row in two passes over its columns: the first defines the cells and their right
// edges, the second writes their contents. Both must skip the same columns, or contents and
// definitions no longer pair up.
QByteArray TRDTableItemInfo::SaveRTF(TCustomRDData* rdData, int itemNo, TRDRTFExportContext& context) const
{
    // Saving is const, but the layout on demand and the document's extra-RTF hook need a table
    // they may change.
    auto* self = const_cast<TRDTableItemInfo*>(this);
    // A table never laid out is laid out for 600 pixels first. Laying out
    // measures text on the canvas of the control showing the document; for
    // a document no control shows, on a canvas of the screen's resolution.
    if (Layout.Width == 0) {
        auto* root = rdData ? dynamic_cast<TCustomRDFormattedData*>(rdData->GetAbsoluteRootData()) : nullptr;
        // The substitute canvas is built only when needed and must outlive the layout call below,
        // which receives a pointer into it.
        std::optional<TrtfLayoutCanvas> own;
        if (!root || !root->GetCanvas())
            own.emplace();
        int extra = 0;
        int descent = 0;
        // The two output values are not used; the call is made for the Layout it fills, which the
        // cell edges are read from.
        self->OnDocWidthChange(600, nullptr, false, own ? &own->Canvas : nullptr, rdData, nullptr, extra, descent);
    }
    const double tw = context.TwipsPerPixel;
    auto R = [](double x) { return RoundHalfEven(x); };
    const int level = context.Level;
    const bool nested = level > 0;
    QByteArray align;
    if (const TRDStyle* sheet = rdData ? rdData->GetRDStyle() : nullptr) {
        // The paragraph of the given item decides the alignment. An item number outside the
        // document falls back to the table's own ParaNo.
        const int paraNo = itemNo >= 0 && itemNo < rdData->ItemCount() ? rdData->ParaOfItem(itemNo) : ParaNo;
        if (paraNo >= 0 && paraNo < sheet->ParaStyles().Count()) {
            const TRDAlignment a = sheet->ParaStyles().ParaStyleAt(paraNo)->Alignment;
            if (a == TRDAlignment::rdaRight)
                align = "\\trqr";
            else if (a == TRDAlignment::rdaCenter)
                align = "\\trqc";
        }
    }
    // RTF counts nesting from 1, so a top-level table at level 0 writes \itap1.
    const QByteArray itap = TrtfNum(level + 1);
    const TRDColorList& colors = *context.Colors;
    // Cells get a copy one level deeper, so a table inside them writes itself as nested while the
    // caller's context stays unchanged.
    TRDRTFExportContext cellContext = context;
    cellContext.Level = level + 1;
    QByteArray out;
    for (int r = 0; r < RowCount(); ++r) {
        const TRDTableRow* row = Rows->Row(r);
        // A row's keywords: before its cells in a top-level row; after them,
        // in "{\*\nesttableprops ... \nestrow}", in a nested one, so that
        // a reader that skips that group whole still reads the cells.
        QByteArray s;
        // \trgaph is half the space between the contents of neighbouring cells. With padding 2,
        // border 1, spacing 4 and 15 twips per pixel it is ((2 + 1) * 2 + 4) * 15 / 2 = 75.
        s += "\\trowd" + align + "\\trgaph" + TrtfNum(R(((FCellHPadding + FCellBorderWidth) * 2 + FCellHSpacing) * tw / 2))
             + "\\trleft0\\itap" + itap;
        if (r < FHeadingRowCount)
            s += "\\trhdr";
        if (const int h = row->GetBestHeight(); h > 0)
            s += "\\trrh" + TrtfNum(R(h * tw));
        const QByteArray hp = TrtfNum(R(FCellHPadding * tw));
        const QByteArray vp = TrtfNum(R(FCellVPadding * tw));
        s += "\\trpaddl" + hp + "\\trpaddt" + vp + "\\trpaddr" + hp + "\\trpaddb" + vp
             + "\\trpaddfl3\\trpaddft3\\trpaddfr3\\trpaddfb3";
        // Neighbouring cells each contribute one side, so each side gets half the spacing: 4
        // pixels at 15 twips gives 30.
        const QByteArray hs = TrtfNum(R(FCellHSpacing * tw / 2));
        s += "\\trspdl" + hs + "\\trspdr" + hs + "\\trspdfl3\\trspdfr3";
        // The first row's top and the last row's bottom face the table's border, so they take the
        // border spacing instead of the cell spacing.
        s += "\\trspdt" + TrtfNum(R((r == 0 ? FBorderVSpacing : FCellVSpacing) * tw / 2)) + "\\trspdft3";
        s += "\\trspdb" + TrtfNum(R((r == RowCount() - 1 ? FBorderVSpacing : FCellVSpacing) * tw / 2)) + "\\trspdfb3";
        // A positive width is in pixels and grows by both outer borders. A negative one is a
        // percentage, written in fiftieths of a percent: -40 becomes 2000. Zero leaves the width
        // automatic.
        if (FBestWidth > 0) {
            s += "\\trwWidth" + TrtfNum(R((FBestWidth + 2 * FBorderWidth) * tw)) + "\\trftsWidth3";
        } else if (FBestWidth < 0) {
            s += "\\trwWidth" + TrtfNum(-FBestWidth * 50) + "\\trftsWidth2";
        } else {
            s += "\\trftsWidth1";
            if (Options & rdtoRTFAllowAutofit)
                s += "\\trautofit1";
        }
        if (!(PrintOptions & rdtoRowsSplit))
            s += "\\trkeep\\trkeepfollow";
        if (r == RowCount() - 1 && !nested)
            s += "\\lastrow";
        // Keeps the unconverted value, sign included, beside the standard keywords, which hold it
        // rounded to twips.
        s += "\\richdoctbw" + TrtfNum(FBestWidth);
        s += RtfBorderSides(FBorderStyle, FBorderWidth, FBorderColor, FBorderLightColor, VisibleBorders, "tr",
                            context);
        QByteArray extra;
        if (rdData)
            rdData->DoSaveRTFExtra(TRDRTFSaveArea::rd_rtfs_RowProps, self, r, -1, false, extra);
        s += extra;
        for (int c = 0; c < row->Count(); ++c) {
            int mc = c;
            int mr = r;
            // A covered position resolves to its main cell. Columns right of the main column are
            // skipped, so a horizontal span becomes one wide cell. Rows below the main row are
            // still written, because every RTF row needs its own cell definitions: a cell spanning
            // two rows gives \clvmgf in the first and \clvmrg in the second.
            TRDTableCellData* m = Rows->GetMainCell(r, c, mc, mr);
            if (!m || c > mc)
                continue;
            const bool own = mr == r && mc == c;
            if (own && m->RowSpan > 1)
                s += "\\clvmgf";
            else if (r > mr)
                s += "\\clvmrg";
            // Preferred sizes are written once, in the row where the cell starts.
            if (own) {
                if (m->BestWidth < 0) {
                    s += "\\clwWidth" + TrtfNum(-m->BestWidth * 50) + "\\clftsWidth2";
                } else if (m->BestWidth == 0) {
                    s += "\\clftsWidth1";
                } else if (Options & rdtoRTFSaveCellPixelBestWidth) {
                    s += "\\clwWidth" + TrtfNum(R(m->BestWidth * tw)) + "\\clftsWidth3";
                } else {
                    // A pixel width that is not to be saved is written as 0 here, while the next
                    // keyword still holds the real value.
                    s += "\\clwWidth0";
                }
                s += "\\richdoccbw" + TrtfNum(m->BestWidth) + "\\richdoccbh" + TrtfNum(m->BestHeight);
            }
            const TColor borderColor = m->BorderColor == clNone ? FCellBorderColor : m->BorderColor;
            const TColor borderLight = m->BorderLightColor == clNone ? FCellBorderLightColor : m->BorderLightColor;
            s += RtfBorderSides(FCellBorderStyle, FCellBorderWidth, borderColor, borderLight, m->VisibleBorders, "cl",
                                context);
            if (const TColor shade = GetCellOrTableColor(*m); shade != clNone)
                s += "\\clcbpat" + TrtfNum(colors.IndexOf(static_cast<int32_t>(shade)));
            switch (m->GetEffectiveVAlign()) {
            case TRDCellVAlign::rdcMiddle: s += "\\clvertalc"; break;
            case TRDCellVAlign::rdcBottom: s += "\\clvertalb"; break;
            default: break;
            }
            // The buffer is shared with the row's extra text, so it is emptied before the hook
            // fills it for this cell.
            extra.clear();
            if (rdData)
                rdData->DoSaveRTFExtra(TRDRTFSaveArea::rd_rtfs_CellProps, self, r, c, false, extra);
            s += extra;
            // The last column the cell covers: a cell at column 1 spanning 2 gives 2. Its right
            // edge is the edge of the whole cell.
            const size_t k = static_cast<size_t>(mc + m->ColSpan - 1);
            const int columns = std::max(1, ColCount());
            // If the layout has no such column, 600 pixels are shared out evenly: with 4 columns,
            // column 1 ends at 600 * 2 / 4 = 300.
            const int right = k < Layout.ColumnLefts.size() && k < Layout.ColumnWidths.size()
                                  ? Layout.ColumnLefts[k] + Layout.ColumnWidths[k]
                                  : static_cast<int>(600 * (static_cast<int64_t>(k) + 1) / columns);
            // \cellx is the cell's right boundary, placed in the middle of the spacing. An edge at
            // 200 with spacing 4 and 15 twips per pixel gives 3000 + 30 = 3030.
            s += "\\cellx" + TrtfNum(R(right * tw + tw * FCellHSpacing / 2));
        }
        QByteArray cells = "\\pard\\intbl\\itap" + itap + '{';
        for (int c = 0; c < row->Count(); ++c) {
            int mc = c;
            int mr = r;
            TRDTableCellData* m = Rows->GetMainCell(r, c, mc, mr);
            if (!m || c > mc)
                continue;
            cells += '{';
            // The lower rows of a vertical span write an empty cell with just its end mark, which
            // keeps the number of cells equal to the number of \cellx.
            if (mr == r && mc == c)
                cells += SaveNestedDocumentRTF(m->GetActiveData(), cellContext);
            cells += nested ? "\\nestcell}" : "\\cell}";
        }
        cells += "}\\pard\\intbl\\itap" + itap;
        // The outer braces confine the row's formatting to the row.
        out += nested ? '{' + cells + "{\\*\\nesttableprops" + s + "\\nestrow}}" : '{' + s + cells + "\\row}";
    }
    if (rdData)
        rdData->State |= rdstRTFRangeStart;
    return out;
}
