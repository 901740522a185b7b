#pragma once

// HTML export of documents in two flavours: plain HTML (formatting as font,
// b, i and u tags) and HTML with a CSS style sheet (text and paragraph
// styles as classes or inline styles). Each writes up to three pieces: the
// head, the body and the end; the option bits (rdhs* in
// document/RDTextItems.h and items/RDPictureItems.h) choose them. Every form
// declares the charset its bytes are in (UTF-8, else GB18030, the system
// code page), every byte valid there whatever the items hold (what cannot
// be decoded is written as U+FFFD), and the XHTML forms hold only
// characters XML allows.

#include <vector>

#include <QtCore/QString>

#include "Graphics.h"
#include "document/RDDocTypes.h"

class TCustomRDData;
class TRDBackground;
class TRDStream;

// The inputs both writers share, and those of the CSS writer.
struct TRDHTMLSaveParams {
    QString Path;   // the HTML file; pictures are saved relative to it
    QString Title;
    TRDBackground* Background = nullptr;
    TColor Color = clWindow;
    int LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
    QString ImagesPrefix;
    // The running number of picture files, advanced by each one written.
    int ImageSaveNo = 0;
    // The pictures written so far; made for the call when nil.
    std::vector<TRDHTMLBulletInfo>* Bullets = nullptr;
    int Options = 0;
    // CSS writer only.
    QString ExternalCSSFileName;
    QString ExtraStyles;
    QString CheckpointPrefix;
    // Receives the current paragraph background colour (nil: kept inside).
    TColor* CurrentParaColor = nullptr;
    TColor StartParaColor = clNone;
};

// False at once without a style sheet, and when writing failed (what was
// written stays), also for documents nested deeper than RDFMaxNestingDepth.
bool SaveHtmlToStream(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params);
bool SaveHtmlToStreamEx(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params);

// The body of a table cell's document (its active one while edited in
// place), through the CSS writer when css, with the export's picture
// numbering and files taken from context and handed back to it; paraColor
// receives the current paragraph background colour. False when the content
// could not be written.
bool SaveCellHtml(TCustomRDData* cellData, TRDStream& stream, bool css, TColor color, int options,
                  TRDHTMLImageContext& context, TColor* paraColor);
