// The table as HTML (one table element, plain or with CSS declarations)
// and as plain text.

#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "AnsiText.h"
#include "Pictures.h"
#include "core/RDError.h"
#include "core/RDMarkup.h"
#include "core/RDStrUtils.h"
#include "core/RDUnicode.h"
#include "document/CRDData.h"
#include "document/RDTextItems.h"
#include "html/RDHTMLWriter.h"
#include "items/RDPictureItems.h"
#include "tables/RDTable.h"

namespace {

// Turns a table into one HTML table element or into plain text. For HTML, a short-lived writer
// builds the table tag, then walks rows and cells, letting each cell's own content be written into
// a memory stream that is spliced between its td tags. Looks go out as HTML attributes, as style
// declarations or as both, depending on the context's CSS flag and the rdhsCSS option, so the
// attribute and style methods have complementary guards. The image counter in the context is
// carried from cell to cell. Plain text is simply the cells' text streamed row by row between
// separators.
const QByteArray TblHtmlLineEnd = QByteArrayLiteral("\r\n");

// 0 empty, positive its digits, negative the digits of its negation and "%".
QByteArray HtmlLengthText(int value, bool quotePercent)
{
    if (value == 0)
        return {};
    if (value > 0)
        return QByteArray::number(value);
    // Widening before the negation keeps the lowest int from overflowing. For example, -50 becomes
    // 50%, in double quotes when quotePercent is set.
    const QByteArray s = QByteArray::number(-static_cast<int64_t>(value)) + '%';
    return quotePercent ? '"' + s + '"' : s;
}

// The result starts with a space, so callers can chain calls without separators. An empty def
// drops just empty values; with def "1", a colspan of 1 vanishes and a colspan of 3 is written.
QByteArray HtmlAttrUnlessDefault(const QByteArray& name, const QByteArray& value, const QByteArray& def, int options)
{
    if (value.isEmpty() || value == def)
        return {};
    return ' ' + name + '=' + HtmlQuoteValue(value, options);
}

// Neither a leading nor a trailing space can arise: an empty add leaves s untouched, and the first
// declaration goes in without a space.
void TblAppendWithSpace(QByteArray& s, const QByteArray& add)
{
    if (add.isEmpty())
        return;
    if (!s.isEmpty())
        s += ' ';
    s += add;
}

QByteArray VAlignName(TRDCellVAlign align)
{
    switch (align) {
    case TRDCellVAlign::rdcTop: return "top";
    case TRDCellVAlign::rdcMiddle: return "middle";
    case TRDCellVAlign::rdcBottom: return "bottom";
    // Falls through to the empty result, which makes HtmlAttrUnlessDefault leave out the valign
    // attribute.
    case TRDCellVAlign::rdcVDefault: break;
    }
    return {};
}

// A true side is visible and yields nothing, so a rectangle with all four sides on gives an empty
// result. Append it after any border-style declaration: in CSS the later one wins, and
// border-style would bring the hidden sides back.
QByteArray SwitchedOffSides(const TRDBooleanRect& sides)
{
    QByteArray s;
    if (!sides.Top)
        TblAppendWithSpace(s, "border-top: none;");
    if (!sides.Right)
        TblAppendWithSpace(s, "border-right: none;");
    if (!sides.Bottom)
        TblAppendWithSpace(s, "border-bottom: none;");
    if (!sides.Left)
        TblAppendWithSpace(s, "border-left: none;");
    return s;
}

// The declarations go between double quotes unescaped, so they must not contain a double quote
// themselves. This is why the picture URLs are put in single quotes.
QByteArray StyleAttr(const QByteArray& declarations)
{
    return declarations.isEmpty() ? QByteArray() : " style=\"" + declarations + '"';
}

// What one SaveToHTML call works with.
class TTblHtmlWriter {
public:
    TTblHtmlWriter(const TRDTableItemInfo& table, TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context)
        : T(table), D(rdData), ItemNo(itemNo), Ctx(context), Opt(context.SaveOptions),
          CssMode(context.CSS || (context.SaveOptions & rdhsCSS))
    {
        // HTML has a single cellspacing value, so the two spacings are averaged. In the default
        // rounding mode halves go to the even number: 2 and 3 give 2, while 3 and 4 give 4.
        Spacing = static_cast<int>(std::nearbyint((T.GetCellVSpacing() + T.GetCellHSpacing()) / 2.0));
        // Built once for the cells without border colours of their own. CssCellBorder reads
        // CssMode, which the initializer list has set by now.
        DefaultCellBorder = CssCellBorder(nullptr);
    }

    // Attributes come before the style attribute in each tag. The tag of a cell is finished before
    // its content is written, since both may save pictures and use the counter in Ctx.
    QByteArray Write()
    {
        QByteArray out = "<table";
        out += HtmlAttrUnlessDefault("width", HtmlLengthText(T.GetBestWidth(), true), {}, Opt);
        out += HtmlBorderAttr();
        out += " cellpadding=" + HtmlIntAttr(T.GetCellVPadding(), Opt);
        out += HtmlBorderColorAttrs();
        out += " cellspacing=" + HtmlIntAttr(Spacing, Opt);
        out += HtmlBackgroundAttrs(T.Background.get(), T.GetColor(), T.GetColor(), clNone, T.BackgroundImageFileName,
                                   D, ItemNo);
        out += CssTableStyleAttr();
        out += '>' + TblHtmlLineEnd;
        // The cells' CSS writers share this copy of the background colour.
        TColor paraColor = Ctx.BackColor;
        // Cell content lands in the middle of the page, so it must be body only, without a
        // document head or end of its own. The remaining options pass through unchanged.
        const int cellOptions = (Opt | rdhsOnlyBody) & ~(rdhsOnlyHead | rdhsOnlyEnd);
        for (int r = 0; r < T.RowCount(); ++r) {
            const TRDTableRow* row = T.Rows->Row(r);
            out += "<tr" + HtmlAttrUnlessDefault("valign", VAlignName(row->VAlign), {}, Opt) + '>' + TblHtmlLineEnd;
            for (int c = 0; c < row->Count(); ++c) {
                TRDTableCellData* cell = T.GetCell(r, c);
                // A position without a cell gets no td. In HTML, the places covered by a
                // neighbour's colspan or rowspan must not have one, or the later cells would
                // shift.
                if (!cell)
                    continue;
                out += "<td";
                out += HtmlAttrUnlessDefault("colspan", QByteArray::number(cell->ColSpan), "1", Opt);
                out += HtmlAttrUnlessDefault("rowspan", QByteArray::number(cell->RowSpan), "1", Opt);
                out += HtmlCellSizeAttrs(*cell);
                out += HtmlAttrUnlessDefault("valign", VAlignName(cell->VAlign), {}, Opt);
                // The cell's own colour is compared with the table's, so bgcolor appears just
                // where the two differ. The picture gets the colour from GetCellColor instead, and
                // events go to the cell's data with item number -1.
                out += HtmlBackgroundAttrs(cell->Background.get(), T.GetCellColor(*cell), cell->Color, T.GetColor(),
                                           cell->BackgroundImageFileName, cell, -1);
                out += CssCellStyleAttr(*cell);
                out += '>';
                if (!cell->HasContent(true)) {
                    // The line break gives an empty cell the height of a text line.
                    out += "<br" + HtmlEmptyTagEnd(Opt) + '>' + TblHtmlLineEnd;
                } else {
                    TRDMemoryStream memory;
                    // Works on a copy so that the body-only options don't leak into Ctx, which the
                    // next tags still use.
                    TRDHTMLImageContext cellContext = Ctx;
                    cellContext.SaveOptions = cellOptions;
                    if (!SaveCellHtml(cell->GetActiveData(), memory, Ctx.CSS, T.GetCellColor(*cell), cellOptions, cellContext,
                                      &paraColor))
                        throw ERichDocError("Cannot write a table cell as HTML");
                    // Takes the counter back from the copy, so that the next cell goes on from it
                    // instead of starting at the same number again.
                    Ctx.ImageSaveNo = cellContext.ImageSaveNo;
                    out.append(memory.Memory(), memory.Size());
                }
                out += "</td>" + TblHtmlLineEnd;
            }
            out += "</tr>" + TblHtmlLineEnd;
        }
        out += "</table>" + TblHtmlLineEnd;
        return out;
    }

private:
    // A reference, like Ctx below: the table and the context must outlive the writer.
    const TRDTableItemInfo& T;
    // Saves the pictures of the cells as well as the table's own, though the save event of a cell
    // picture goes to the cell's data.
    TCustomRDData* D;
    int ItemNo;
    TRDHTMLImageContext& Ctx;
    int Opt;
    // True when style attributes are written at all. Ctx.CSS is narrower: when it is set, colours
    // and pictures leave the attributes and go into the styles alone.
    bool CssMode;
    // Can be negative, which CssTableStyleAttr turns into collapsed borders.
    int Spacing = 0;
    QByteArray DefaultCellBorder;

    // A border of 0 in HTML also removes the cell borders. With a table border of 0 and a cell
    // border of 2, CSS mode therefore writes border=1, CssTableStyleAttr hides the outer frame
    // with a 0px width, and CssCellBorder sets 2px on the cells.
    QByteArray HtmlBorderAttr() const
    {
        const int n = (CssMode && T.GetBorderWidth() <= 0 && T.GetCellBorderWidth() != 0) ? 1 : T.GetBorderWidth();
        return " border=" + HtmlIntAttr(n, Opt);
    }

    // Raised and lowered differ just in which colour is the light one and which the dark one. The
    // styles without colours write nothing here.
    QByteArray HtmlBorderColorAttrs() const
    {
        if (Ctx.CSS)
            return {};
        const QByteArray color = ColorToHtml(T.GetBorderColor(), true);
        const QByteArray light = ColorToHtml(T.GetBorderLightColor(), true);
        switch (T.GetBorderStyle()) {
        case TRDTableBorderStyle::rdtbColor: return HtmlAttrUnlessDefault("bordercolor", color, {}, Opt);
        case TRDTableBorderStyle::rdtbRaisedColor:
            return HtmlAttrUnlessDefault("bordercolorlight", light, {}, Opt)
                   + HtmlAttrUnlessDefault("bordercolordark", color, {}, Opt);
        case TRDTableBorderStyle::rdtbLoweredColor:
            return HtmlAttrUnlessDefault("bordercolorlight", color, {}, Opt)
                   + HtmlAttrUnlessDefault("bordercolordark", light, {}, Opt);
        default: return {};
        }
    }

    // The location of a background picture (not yet escaped); empty when
    // none is written.
    QByteArray HtmlBackgroundLocation(const TRDBackground* background, TColor color, int itemNo,
                                      const QString& fileName, TCustomRDData* eventData) const
    {
        if (!background || !background->HasVisibleImage())
            return {};
        // Without a colour of its own, the picture gets the page's background colour.
        if (color == clNone)
            color = Ctx.BackColor;
        const bool useFileName = !fileName.isEmpty() && (Opt & rdhsUseItemImageFileNames);
        // The link is made relative to the folder of the HTML file being written.
        auto relative = [&] { return QFileInfo(Ctx.Path).absoluteDir().relativeFilePath(fileName); };
        QString location = useFileName ? relative() : QString();
        bool doDefault = true;
        // The handler may set its own location and clear doDefault, which skips the saving below.
        // If doDefault stays true, a location it set is replaced in the file name case.
        eventData->DoHTMLSaveImage(eventData, itemNo, Ctx.Path, color, location, doDefault);
        if (doDefault) {
            if (useFileName) {
                location = relative();
            } else {
                const TGraphic* graphic = background->GetImage();
                D->SaveImageForHtml(dynamic_cast<const TJPEGImage*>(graphic) ? 1 : 0, Ctx.ImagesPrefix, location,
                                    graphic->Image(), color, Opt & rdhsOverwriteImages, Ctx.ImageSaveNo, Ctx.Path);
            }
        }
        if (location.isEmpty())
            return {};
        return PathToHtmlUrl(StringToAnsi(location), Opt, eventData->GetDefCodePage());
    }

    // Returns nothing when Ctx.CSS is set, because the style methods then write the colour and the
    // picture. Keep the two conditions opposite: HtmlBackgroundLocation raises the save event and
    // may save a file, so calling it from both places would do that twice for one picture.
    QByteArray HtmlBackgroundAttrs(const TRDBackground* background, TColor pictureColor, TColor ownColor,
                                   TColor defaultColor, const QString& fileName, TCustomRDData* eventData,
                                   int itemNo) const
    {
        if (Ctx.CSS)
            return {};
        QByteArray s = HtmlAttrUnlessDefault("bgcolor", ColorToHtml(ownColor, true), ColorToHtml(defaultColor, true),
                                             Opt);
        if (background && background->HasVisibleImage()) {
            const QByteArray location = HtmlBackgroundLocation(background, pictureColor, itemNo, fileName, eventData);
            if (!location.isEmpty())
                s += " background=\"" + EscapeHtmlAttr(location) + '"';
        }
        return s;
    }

    QByteArray HtmlCellSizeAttrs(const TRDTableCellData& cell) const
    {
        // The same condition makes CssCellStyleAttr write the size as declarations, so change both
        // together.
        if (Ctx.CSS && (Opt & rdhsXHTML))
            return {};
        return HtmlAttrUnlessDefault("width", HtmlLengthText(cell.BestWidth, true), {}, Opt)
               + HtmlAttrUnlessDefault("height", HtmlLengthText(cell.BestHeight, true), {}, Opt);
    }

    // A null cell gives the border with the table's cell colours. With a cell, each of the two
    // colours falls back separately when it is clNone.
    QByteArray CssCellBorder(const TRDTableCellData* cell) const
    {
        if (!CssMode)
            return {};
        const TColor cellColor = static_cast<TColor>(T.GetCellBorderColor());
        const TColor cellLight = static_cast<TColor>(T.GetCellBorderLightColor());
        const TColor color = cell && cell->BorderColor != clNone ? cell->BorderColor : cellColor;
        const TColor light = cell && cell->BorderLightColor != clNone ? cell->BorderLightColor : cellLight;
        const int borderWidth = T.GetBorderWidth();
        const int cellBorderWidth = T.GetCellBorderWidth();
        QByteArray s;
        // The width is left out where the border attribute already gives it: any positive table
        // border draws 1px cell borders, and 0 draws none. So 3 and 1 write nothing, while a table
        // and cell border of 2 each need an explicit 2px.
        if (!((borderWidth == cellBorderWidth && borderWidth <= 1) || (cellBorderWidth == 1 && borderWidth > 1)))
            s = "border-width : " + QByteArray::number(cellBorderWidth) + "px;";
        if (cellBorderWidth > 0) {
            const QByteArray c = ColorToHtml(color);
            const QByteArray l = ColorToHtml(light);
            const TRDTableBorderStyle tableStyle = T.GetBorderStyle();
            const bool sameAsTable = color == static_cast<TColor>(T.GetBorderColor())
                                     && light == static_cast<TColor>(T.GetBorderLightColor())
                                     && (tableStyle == TRDTableBorderStyle::rdtbRaisedColor
                                         || tableStyle == TRDTableBorderStyle::rdtbLoweredColor);
            switch (T.GetCellBorderStyle()) {
            case TRDTableBorderStyle::rdtbRaised: TblAppendWithSpace(s, "border-style: outset;"); break;
            case TRDTableBorderStyle::rdtbLowered: TblAppendWithSpace(s, "border-style: inset;"); break;
            case TRDTableBorderStyle::rdtbColor:
                TblAppendWithSpace(s, "border-color: " + c + "; border-style: solid;");
                break;
            case TRDTableBorderStyle::rdtbRaisedColor:
                // CSS takes the four colours as top, right, bottom, left. The light colour on top
                // and left makes the cell look raised; the lowered case swaps the two.
                TblAppendWithSpace(s, "border-color : " + l + ' ' + c + ' ' + c + ' ' + l + "; border-style: solid;");
                break;
            case TRDTableBorderStyle::rdtbLoweredColor:
                if (!sameAsTable)
                    TblAppendWithSpace(s, "border-color : " + c + ' ' + l + ' ' + l + ' ' + c
                                              + "; border-style: solid;");
                break;
            }
        }
        return s;
    }

    QByteArray CssCellStyleAttr(TRDTableCellData& cell) const
    {
        if (!CssMode)
            return {};
        QByteArray s = (cell.BorderColor != clNone || cell.BorderLightColor != clNone) ? CssCellBorder(&cell)
                                                                                         : DefaultCellBorder;
        if (cell.Background && cell.Background->HasVisibleImage()) {
            QByteArray position;
            const TRDItemBackgroundStyle cellStyle = cell.GetBackgroundStyle();
            const TRDItemBackgroundStyle tableStyle = T.GetBackgroundStyle();
            if (cellStyle == TRDItemBackgroundStyle::rdbsStretched || cellStyle == TRDItemBackgroundStyle::rdbsCentered)
                position = "background-position: center center; background-repeat: no-repeat;";
            else if (tableStyle == TRDItemBackgroundStyle::rdbsStretched
                     || tableStyle == TRDItemBackgroundStyle::rdbsCentered)
                position = "background-position: left top; background-repeat: repeat;";
            // Without Ctx.CSS the picture is already in the background attribute, so just its
            // position is added here.
            if (Ctx.CSS) {
                const QByteArray location = HtmlBackgroundLocation(cell.Background.get(), T.GetCellColor(cell), -1,
                                                                   cell.BackgroundImageFileName, &cell);
                if (!location.isEmpty())
                    TblAppendWithSpace(position, "background-image: url('" + EscapeCssUrl(location, true) + "');");
            }
            TblAppendWithSpace(s, position);
        }
        // Has to follow the border style from CssCellBorder, which would otherwise override the
        // sides turned off here.
        if (T.GetCellBorderWidth() > 0)
            TblAppendWithSpace(s, SwitchedOffSides(cell.VisibleBorders));
        if (cell.Color != T.GetColor()) {
            const QByteArray color = ColorToHtml(cell.Color);
            if (!color.isEmpty())
                TblAppendWithSpace(s, "background-color: " + color + ';');
        }
        if (Ctx.CSS && (Opt & rdhsXHTML)) {
            // No quotes around a percentage here, as they would end the style attribute: -25 gives
            // "width: 25%;".
            const QByteArray width = HtmlLengthText(cell.BestWidth, false);
            if (!width.isEmpty())
                TblAppendWithSpace(s, "width: " + width + ';');
            const QByteArray height = HtmlLengthText(cell.BestHeight, false);
            if (!height.isEmpty())
                TblAppendWithSpace(s, "height: " + height + ';');
        }
        return StyleAttr(s);
    }

    QByteArray CssTableStyleAttr() const
    {
        if (!CssMode)
            return {};
        QByteArray s;
        const QByteArray color = ColorToHtml(T.GetBorderColor());
        const QByteArray light = ColorToHtml(T.GetBorderLightColor());
        if (T.GetBorderWidth() <= 0) {
            // Also cancels the outer frame of the border=1 that HtmlBorderAttr writes for the sake
            // of the cell borders.
            s = "border-width: 0px;";
        } else {
            switch (T.GetBorderStyle()) {
            // Browsers draw the frame from the border attribute as outset already, so nothing is
            // needed.
            case TRDTableBorderStyle::rdtbRaised: break;
            case TRDTableBorderStyle::rdtbLowered: s = "border-style: inset;"; break;
            case TRDTableBorderStyle::rdtbColor:
                // Without Ctx.CSS the bordercolor attribute carries this colour.
                if (Ctx.CSS)
                    s = "border-color: " + color + "; border-style: solid;";
                break;
            case TRDTableBorderStyle::rdtbRaisedColor:
                s = "border-color: " + light + ' ' + color + ' ' + color + ' ' + light + "; border-style: solid;";
                break;
            case TRDTableBorderStyle::rdtbLoweredColor:
                s = "border-color: " + color + ' ' + light + ' ' + light + ' ' + color + "; border-style: solid;";
                break;
            }
        }
        const TRDItemBackgroundStyle backStyle = T.GetBackgroundStyle();
        if (backStyle == TRDItemBackgroundStyle::rdbsStretched || backStyle == TRDItemBackgroundStyle::rdbsCentered)
            TblAppendWithSpace(s, "background-position: center center; background-repeat: no-repeat;");
        if (Ctx.CSS && T.Background && T.Background->HasVisibleImage()) {
            const QByteArray location =
                HtmlBackgroundLocation(T.Background.get(), T.GetColor(), ItemNo, T.BackgroundImageFileName, D);
            if (!location.isEmpty())
                TblAppendWithSpace(s, "background-image: url('" + EscapeCssUrl(location, true) + "');");
        }
        const QByteArray back = ColorToHtml(T.GetColor());
        if (!back.isEmpty())
            TblAppendWithSpace(s, "background-color: " + back + ';');
        // Spacings of -1 and -1 average to -1 and collapse the borders; -1 and 0 average to -0.5,
        // which rounds to 0 and does not.
        if (Spacing < 0)
            TblAppendWithSpace(s, "border-collapse: collapse;");
        if (T.GetBorderWidth() > 0)
            TblAppendWithSpace(s, SwitchedOffSides(T.VisibleBorders));
        return StyleAttr(s);
    }
};

}  // namespace

// The writer lives just for this call. The caller's context is passed by reference, so its image
// counter has moved on when the call returns.
QByteArray TRDTableItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    return TTblHtmlWriter(*this, rdData, itemNo, context).Write();
}

// With unicode set, the returned bytes hold UTF-16 text.
QByteArray TRDTableItemInfo::AsText(int lineWidth, TCustomRDData* rdData, bool unicode, bool textOnly,
                                    const QString& path, const QByteArray&) const
{
    QByteArray rowSeparator = StringToAnsi(TextRowSeparator);
    QByteArray colSeparator = StringToAnsi(TextColSeparator);
    // The separators must have the same encoding as the cell text, or the stream would mix
    // one-byte and two-byte characters. Without rdData the system code page is used.
    if (unicode) {
        const TRDCodePage codePage = rdData ? rdData->GetDefCodePage() : CP_ACP;
        rowSeparator = AnsiToUtf16(codePage, rowSeparator);
        colSeparator = AnsiToUtf16(codePage, colSeparator);
    }
    TRDMemoryStream stream;
    const int colCount = ColCount();
    for (int r = 0; r < RowCount(); ++r) {
        // Runs over the full column count, and a position without a cell still gets its separator,
        // so columns stay aligned. Three columns with no cell in the middle give text, two
        // separators, text.
        for (int c = 0; c < colCount; ++c) {
            if (TRDTableCellData* cell = GetCell(r, c))
                cell->GetActiveData()->SaveTextToStream(path, stream, lineWidth, false, textOnly, unicode, false);
            if (c < colCount - 1)
                stream.WriteBuffer(colSeparator.constData(), colSeparator.size());
        }
        // Ends the last row too, so the text of a table with rows closes with a row separator.
        stream.WriteBuffer(rowSeparator.constData(), rowSeparator.size());
    }
    return stream.ToBytes();
}
