#pragma once

// The owner of a main printable document in the tests: a viewer with paper
// size, margins, page offsets, a footnote separator and the footnote
// documents of its notes. It formats for a canvas, paginates with FillPage
// and draws pages with DrawPage.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "Pictures.h"
#include "core/RDError.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "printing/PtRDData.h"
#include "tables/RDTablePrint.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"
#include "tables/RDTableKinds.h"
#include "viewer/RDRichDoc.h"

// The RTF import's settings, in a program that reaches the import (the
// printing layer's own tests do not).
#if __has_include("interchange/RDRTFProps.h")
#include "interchange/RDRTFProps.h"
#define PIBO_PRINT_OWNER_RTF_SETTINGS 1
#endif

// Paragraph styles of the sheet: 0 plain, 1 keeps its lines together,
// 2 keeps with the next paragraph, 3 plain with 10 pixels of space after.
class TPrintSheet : public TRDStyle {
public:
    TPrintSheet()
    {
        while (ParaStyles().Count() < 4)
            ParaStyles().Add();
        for (int i = 0; i < 4; ++i) {
            ParaStyles().Items(i)->SpaceBefore = 0;
            ParaStyles().Items(i)->SpaceAfter = 0;
        }
        ParaStyles().Items(1)->Options = rdpaoKeepLinesTogether;
        ParaStyles().Items(2)->Options = rdpaoKeepWithNext;
        ParaStyles().Items(3)->SpaceAfter = 10;
        Color = clWhite;
    }
};

// A bitmap picture of one colour, w x h pixels.
inline std::unique_ptr<TGraphic> SolidPicture(QColor color, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromStream(bytes);
    return graphic;
}

// A transparent 40 x 40 bitmap: magenta (its bottom-left pixel, so the
// transparent colour) round a black 10 x 10 square in its middle.
inline std::unique_ptr<TGraphic> TransparentSquarePicture()
{
    QImage pixels(40, 40, QImage::Format_RGB32);
    pixels.fill(Qt::magenta);
    for (int y = 15; y < 25; ++y)
        for (int x = 15; x < 25; ++x)
            pixels.setPixel(x, y, qRgb(0, 0, 0));
    auto graphic = std::make_unique<TBitmapGraphic>();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "BMP");
    graphic->LoadFromStream(bytes);
    graphic->SetTransparent(true);
    return graphic;
}

// A viewer as the finished one is (every item kind, the RTF import's
// settings where the program reaches the import), built on the viewer's
// layer alone: a program that prints links no editor.
class TPrintOwnerViewer : public TCustomRichDoc, public TRDPrintOwner {
public:
    explicit TPrintOwnerViewer(TRDStyle* sheet) { SetStyle(sheet); }
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
    ~TPrintOwnerViewer() override
    {
        Notes.clear();
        Main.reset();
    }

    // Paper and its text area, device pixels of the canvas.
    int PaperWidth = 400;
    int PaperHeight = 300;
    int MarginLeft = 20, MarginRight = 20, MarginTop = 10, MarginBottom = 10;
    int OffsetX = 0, OffsetY = 0;
    int Separator = 0;
    // Extra space above the text on page 1.
    int FirstOffset = 0;
    TRDBackground* Background = nullptr;
    int LastBottom = 0;

    std::unique_ptr<TCustomMainPtblRDData> Main;
    std::vector<std::unique_ptr<TRDFootnotePtblRDData>> Notes;
    std::vector<TRDFootnotePtblRDData*> SortedNotes;

    TCustomRDData& Source() { return *DocumentData(); }

    // ---- the document ----
    void Para(const QString& text, int paraNo = 0, int styleNo = 0)
    {
        AddTextInNewParagraph(text, styleNo, paraNo);
    }
    // A line of the last paragraph, after a line break.
    void Line(const QString& text, int styleNo = 0)
    {
        AddTextToParagraph(text, styleNo);
        Source().ItemAt(Source().ItemCount() - 1)->SetLineBreakBefore(true);
    }
    TRDGraphicItemInfo* Picture(QColor color, int w, int h, int minHeightOnPage, int paraNo = 0)
    {
        auto* item = new TRDGraphicItemInfo(&Source(), SolidPicture(color, w, h), TRDItemVAlign::ivaBaseline);
        item->Spacing = 0;
        item->MinHeightOnPage = minHeightOnPage;
        item->ParaNo = paraNo;
        Source().AddItem(QByteArray(), item);
        return item;
    }
    TRDFootnoteItemInfo* Footnote(const QByteArray& text)
    {
        auto note = TRDFootnoteItemInfo::CreateEx(&Source(), 0, 0, false);
        TRDFootnoteItemInfo* n = note.get();
        n->ParaNo = Source().ItemAt(Source().ItemCount() - 1)->ParaNo;
        n->SetContinuesPara(true);
        Source().AddItem(QByteArray(), note.release());
        n->SetContinuesPara(true);
        n->NoteDocument->AddTextRawNoTag(text, 0, 0);
        return n;
    }

    // ---- printing ----
    int PageHeight() const { return PaperHeight - MarginTop - MarginBottom; }
    // Makes the printable copy for canvas and lays it and the footnotes out.
    void Prepare(TCanvas& canvas)
    {
        Notes.clear();
        SortedNotes.clear();
        Main = std::make_unique<TCustomMainPtblRDData>(this, *this, &Source());
        Main->Prepare(canvas);
        AddNotesOf(Source());
        std::sort(SortedNotes.begin(), SortedNotes.end(), [](auto* a, auto* b) {
            return std::less<const TCustomRDItemInfo*>()(a->NoteItem, b->NoteItem);
        });
        Main->FormatAll(false);
    }
    // The footnote documents of the notes of data and of the cells of its tables.
    void AddNotesOf(TCustomRDData& data)
    {
        for (int i = 0; i < data.ItemCount(); ++i) {
            if (auto* note = dynamic_cast<TRDFootnoteItemInfo*>(data.ItemAt(i))) {
                Notes.push_back(std::make_unique<TRDFootnotePtblRDData>(this, Main.get(), note));
                Notes.back()->FormatAt(TextAreaWidth());
                SortedNotes.push_back(Notes.back().get());
            }
            if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
                for (int r = 0; r < table->RowCount(); ++r)
                    for (int c = 0; c < table->ColCount(); ++c)
                        if (TRDTableCellData* cell = table->GetCell(r, c))
                            AddNotesOf(*cell);
        }
    }
    // Every page, with the page height reset between pages.
    void Paginate(bool footnotesTakeHeight = true, std::optional<int> pageHeight = std::nullopt)
    {
        TRDPageFillState state;
        state.FootnotesTakeHeight = footnotesTakeHeight;
        do {
            state.PageHeight = pageHeight ? *pageHeight : PageHeight();
            Main->FillPage(state);
        } while (!Main->PaginationDone(state));
    }
    // The first draw item of every page.
    std::vector<int> PageStarts() const
    {
        std::vector<int> starts;
        for (int p = 0; p < Main->PageCount(); ++p)
            starts.push_back(Main->Pages->Items(p)->FirstDrawItem);
        return starts;
    }
    // The index of the draw item whose item is itemNo and that opens it.
    // (Shared items keep the source's own layout's draw item numbers.)
    int DrawItemOfItem(int itemNo) const
    {
        for (int d = 0; d < Main->DrawItems.Count(); ++d)
            if (Main->DrawItems[d]->ItemNo == itemNo)
                return d;
        return -1;
    }

    // ---- the owner's answers ----
    TRDBackground* PrintBackground() override { return Background; }
    int PageLeftOffset() override { return OffsetX; }
    int PageTopOffset() override { return OffsetY + MarginTop; }
    int LeftMargin() override { return MarginLeft; }
    int RightMargin() override { return MarginRight; }
    int TextAreaWidth() override { return PaperWidth - MarginLeft - MarginRight; }
    int TextAreaBottom() override { return OffsetY + PaperHeight - MarginBottom; }
    int FirstPageOffset() override { return FirstOffset; }
    void SetLastPageBottom(int value) override { LastBottom = value; }
    int SeparatorHeight() override { return Separator; }
    const std::vector<TRDFootnotePtblRDData*>& FootnoteDocuments() override { return SortedNotes; }

#ifdef PIBO_PRINT_OWNER_RTF_SETTINGS
protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override
    {
        return std::make_unique<TRDRTFReaderProperties>();
    }
#endif
};

// A table of rows x cols cells in owner's document with no borders, padding
// or spacing and headingRows heading rows, not yet added to the document.
inline std::unique_ptr<TRDTableItemInfo> UnspacedTable(TPrintOwnerViewer& owner, int rows, int cols, int headingRows)
{
    auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &owner.Source());
    table->SetBorderWidth(0);
    table->SetBorderVSpacing(0);
    table->SetBorderHSpacing(0);
    table->SetCellBorderWidth(0);
    table->SetCellVSpacing(0);
    table->SetCellHSpacing(0);
    table->SetCellPadding(0);
    table->SetHeadingRowCount(headingRows);
    return table;
}

// The first table print draw item of owner's printable document.
inline TRDTablePrintInfo& FirstTablePrintInfo(TPrintOwnerViewer& owner)
{
    for (int d = 0; d < owner.Main->DrawItems.Count(); ++d)
        if (auto* info = dynamic_cast<TRDTablePrintInfo*>(owner.Main->DrawItems[d]))
            return *info;
    throw ERichDocError("no table print item");
}

// Paginates owner anew on pages pageHeight high. Pages with no room for
// anything may stop it with the internal printing error, and nothing else.
inline void PaginateAnewOnPagesOf(TPrintOwnerViewer& owner, int pageHeight)
{
    owner.Main->Pages.reset();
    try {
        owner.Paginate(true, pageHeight);
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Internal printing error");
    }
}
