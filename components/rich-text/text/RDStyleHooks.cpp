// The style sheet's owner-draw hooks: the event first, then the default drawing.

#include <QtGui/QPainter>

#include "styles/RDStyle.h"
#include "text/RDStyleDraw.h"
#include "text/RDTextCanvas.h"

namespace {

// The charset that stands for the sheet's code page where a style leaves the
// charset to the default; the style's own charset otherwise.
uint8_t CharsetForCodePage(uint8_t charset, TRDCodePage defCodePage)
{
    // An explicit charset wins over the sheet, and a sheet set to CP_ACP names no particular page,
    // so both leave the style's value as it is.
    if (charset != DEFAULT_CHARSET || defCodePage == CP_ACP)
        return charset;
    // The search goes upward from 0, so the lowest matching charset is taken when several share a
    // code page. If none matches, the default charset is returned after the loop.
    for (int c = 0; c < 256; ++c)
        if (c != DEFAULT_CHARSET && CodePageOfCharset(uint8_t(c)) == defCodePage)
            return uint8_t(c);
    return charset;
}

// Fonts are sized for the screen, on images of any resolution too. A printer
// takes them at its own resolution, as the layout of a printed document
// measures them; 0 for other devices.
int DeviceFontPixelsPerInch(QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Printer)
        return 0;
    const int ppi = device->logicalDpiY();
    // A printer at 600 on a 96 pixel screen gives 600. One that reports 96 gives 0, the same
    // answer as a device that is no printer.
    return ppi > 0 && ppi != GetScreenPixelsPerInch() ? ppi : 0;
}

}  // namespace

// Puts a style's font, charset and reading direction on the canvas. A handler that clears
// doDefault takes over all three, and the style is then not looked up. The settings stay on the
// painter afterwards.
void TRDStyle::ApplyStyle(TCanvas& canvas, int styleNo, TRDBiDiMode defBiDiMode, bool useFontPixelsPerInch,
                          const int* subSuperScriptHeight, bool ignoreSubSuperScript)
{
    bool doDefault = true;
    if (OnApplyStyle)
        OnApplyStyle(*this, canvas, styleNo, doDefault);
    if (!doDefault)
        return;
    const TFontInfo& style = *TextStyles().TextStyleAt(styleNo);
    QFont font =
        style.MakeFont(defBiDiMode, useFontPixelsPerInch, ignoreSubSuperScript, DeviceFontPixelsPerInch(canvas.Painter()));
    // The caller's height for sub- and superscript text.
    if (subSuperScriptHeight && !ignoreSubSuperScript && *subSuperScriptHeight > 0
        && style.SubSuperScriptType != TRDSubSuperScriptType::rdsssNormal)
        font.setPixelSize(*subSuperScriptHeight);
    // The charset travels with the font because DecodeItemChars takes the code page of ANSI text
    // from canvas.Font.Charset. With another charset, double-byte text would be cut into the wrong
    // characters.
    SelectCanvasFont(canvas, font, CharsetForCodePage(style.Charset, DefCodePage));
    // Right-to-left reading for text of that direction; text without one keeps
    // what the canvas has (its character spacing is in the font).
    const TRDBiDiMode direction = style.BiDiMode == TRDBiDiMode::rdbdUnspecified ? defBiDiMode : style.BiDiMode;
    // When both the style and the default are unspecified, neither branch runs. TRDLineLayout
    // copies the painter's direction in its constructor, so this has to happen before a line is
    // laid out.
    if (direction == TRDBiDiMode::rdbdLeftToRight)
        canvas.Painter().setLayoutDirection(Qt::LeftToRight);
    else if (direction == TRDBiDiMode::rdbdRightToLeft)
        canvas.Painter().setLayoutDirection(Qt::RightToLeft);
}

// The handler is told neither printing nor colorMode; these reach the default colouring alone.
void TRDStyle::ApplyStyleColor(TCanvas& canvas, int styleNo, TRDTextDrawStates drawState, bool printing,
                               int colorMode)
{
    bool doDefault = true;
    if (OnApplyStyleColor)
        OnApplyStyleColor(*this, canvas, styleNo, drawState, doDefault);
    if (doDefault)
        ApplyColor(*TextStyles().TextStyleAt(styleNo), canvas, *this, colorMode, printing, drawState);
}

void TRDStyle::DrawStyleText(const QByteArray& s, TCanvas& canvas, int itemNo, int offsetInItem, int styleNo,
                             TCustomRDFormattedData* data, int spaceBefore, int left, int top, int width,
                             int height, int reserved, TRDTextDrawStates drawState, bool printing, bool fitWidth,
                             int colorMode, TRDBiDiMode defBiDiMode)
{
    Q_UNUSED(reserved);
    bool doDefault = true;
    if (OnDrawStyleText) {
        // The event has no parameters for the item, offset or document, so they are left in the
        // sheet's fields just before the call. They are not reset afterwards, so a handler should
        // read them during the event.
        DrawingItemNo = itemNo;
        DrawingOffset = offsetInItem;
        DrawingData = data;
        OnDrawStyleText(*this, s, canvas, styleNo, spaceBefore, left, top, width, height, drawState, doDefault);
    }
    if (doDefault)
        DrawText(*TextStyles().TextStyleAt(styleNo), s, canvas, *this, spaceBefore, left, top, width, height,
                 drawState, printing, fitWidth, colorMode, defBiDiMode);
}

// Text background comes from the handler alone. There is no default drawing to suppress, so the
// value left in doDefault is not read.
void TRDStyle::DrawTextBack(TCanvas& canvas, int itemNo, int styleNo, TCustomRDFormattedData* data, int left,
                            int top, int width, int height, TRDTextDrawStates drawState)
{
    if (!OnDrawTextBack)
        return;
    DrawingItemNo = itemNo;
    DrawingData = data;
    bool doDefault = true;
    OnDrawTextBack(*this, canvas, styleNo, left, top, width, height, drawState, doDefault);
}

void TRDStyle::DrawCheckpoint(TCanvas& canvas, int x, int y, int lineLeft, int lineWidth,
                              TCustomRDFormattedData* data, int itemNo, int xShift, bool raiseEvent,
                              QWidget* control)
{
    bool doDefault = true;
    if (OnDrawCheckpoint) {
        DrawingData = data;
        DrawingItemNo = itemNo;
        OnDrawCheckpoint(*this, canvas, x, y, itemNo, xShift, raiseEvent, control, doDefault);
    }
    if (doDefault)
        DrawCheckpointMark(canvas, *this, x, y, lineLeft, lineWidth, itemNo, xShift, raiseEvent);
    // Runs after the handler as well as after the default mark, so that a brush either one set
    // does not fill the background of what is drawn next.
    canvas.BrushStyle = TBrushStyle::Clear;
}

// Follows the same order as DrawCheckpoint, including the clear brush at the end. The handler does
// not receive documentWidth, which is used by the default mark.
void TRDStyle::DrawPageBreak(TCanvas& canvas, int y, int xShift, TRDPageBreakType pageBreakType, QWidget* control,
                             TCustomRDFormattedData* data, int itemNo, int documentWidth)
{
    bool doDefault = true;
    if (OnDrawPageBreak) {
        DrawingData = data;
        DrawingItemNo = itemNo;
        OnDrawPageBreak(*this, canvas, y, xShift, pageBreakType, control, doDefault);
    }
    if (doDefault)
        DrawPageBreakMark(canvas, *this, y, xShift, pageBreakType, documentWidth);
    canvas.BrushStyle = TBrushStyle::Clear;
}

// Unlike the checkpoint and page-break hooks, this one leaves the brush as the handler or the
// default drawing set it.
void TRDStyle::DrawParaBack(TCanvas& canvas, int paraNo, const QRect& rect, bool printing, int colorMode)
{
    bool doDefault = true;
    if (OnDrawParaBack)
        OnDrawParaBack(*this, canvas, paraNo, rect, doDefault);
    if (doDefault)
        DrawParaBackground(canvas, *ParaStyles().ParaStyleAt(paraNo), rect, printing, colorMode);
}
