#pragma once

// Printable documents: a document's items laid out again at a printer's (or
// any paint device's) resolution, cut into pages and drawn page by page.
//
// A printable document shares the item list of the document it prints and
// owns only its draw items. It keeps a weak reference to the source's change
// stamp: formatting, paginating or drawing after the source changed or went
// raises ERichDocError instead of reading items that may be gone.
//
//   TCustomPrintableRDData       draws one page; the page questions
//   TCustomMultiPagePtblRDData   keeps pages (TRDPageCollection)
//   TCustomMainPtblRDData        the top printed document of a print owner
//   TRectPtblRDData              a document printed inside a rectangle of
//                                another printable document (footnotes, cells)
//
// Pagination (FillPage, FirstBlockFits) is in PtRDPages.cpp.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QRect>
#include <QtGui/QImage>

#include "document/RDHost.h"
#include "viewer/RDRichDoc.h"

class TRDBackground;
class TRDFootnotePtblRDData;
class TCustomMainPtblRDData;
class TRDFootnoteItemInfo;
class TCustomRDNoteItemInfo;

// The largest bitmap (in pixels) an item is printed through; a larger one,
// or one that cannot be allocated, prints as the style sheet's invalid picture.
constexpr int64_t RDMaxPrintBitmapPixels = 64LL * 1024 * 1024;
constexpr int RDMaxPrintBitmapSide = 32767;

// A host that does nothing: a printed document is shown by no control.
class TRDPrintHost : public TRDHost {
public:
    void InvalidateRect(const QRect&) override {}
    void Invalidate() override {}
    void Repaint() override {}
    void Update() override {}
    bool UpdatesEnabled() const override { return false; }
    void SetUpdatesEnabled(bool) override {}
    bool HasChildControls() const override { return false; }
    void InsertControl(QWidget&) override {}
    bool ChildHostOrigin(const TRDHost&, QPoint&) const override { return false; }
    QPoint ClientToScreen(const QPoint& point) const override { return point; }
    QPoint ScreenToClient(const QPoint& screen) const override { return screen; }
    void SetCursor(const QCursor&) override {}
    bool Focused() const override { return false; }
    QWidget* EventControl() const override { return nullptr; }
};

// The footnote documents referenced on one page, in the order their marks
// were met. It does not own them.
class TRDFootnoteRefList {
public:
    int Count() const { return int(FItems.size()); }
    TRDFootnotePtblRDData* GetItem(int index) const { return FItems.at(size_t(index)); }
    void Add(TRDFootnotePtblRDData* footnote) { FItems.push_back(footnote); }
    int IndexOf(const TRDFootnotePtblRDData* footnote) const;
    void Remove(const TRDFootnotePtblRDData* footnote);
    // The entry of a note item, searched from the last one back; -1 when none.
    int IndexOfNote(const TCustomRDItemInfo* noteItem) const;
    // By the number of the note items, ascending.
    void SortByNumber();

private:
    std::vector<TRDFootnotePtblRDData*> FItems;
};

// One page: where it starts and what it shows. Page n is entry n - 1.
class TRDPageInfo {
public:
    // Document y the page starts at (draw item tops minus this are page positions).
    int TopY = 0;
    int FirstDrawItem = 0;
    // 1-based part of a split first item that the page shows; 0 when the page
    // does not start inside a split item.
    int FirstPart = 0;
    // Top value of the draw items after a split first item.
    int ContinuationY = 0;
    // From the page's top value to the bottom of its last line.
    int ContentHeight = 0;
    std::unique_ptr<TRDFootnoteRefList> Footnotes;

    // The five values, and a new list holding the same footnote documents.
    void Assign(const TRDPageInfo& source);
};

class TRDPageCollection {
public:
    int Count() const { return int(FItems.size()); }
    TRDPageInfo* Items(int index) const { return FItems.at(size_t(index)).get(); }
    TRDPageInfo* Add();
    void Clear() { FItems.clear(); }
    // Keeps the first count pages.
    void Truncate(int count)
    {
        if (count >= 0 && size_t(count) < FItems.size())
            FItems.resize(size_t(count));
    }

private:
    std::vector<std::unique_ptr<TRDPageInfo>> FItems;
};

// What a main printable document asks of the component that prints it.
// Sizes are device pixels unless named screen pixels.
class TRDPrintOwner {
public:
    virtual ~TRDPrintOwner() = default;
    // The background printed behind every page (nil: the document colour).
    virtual TRDBackground* PrintBackground() { return nullptr; }
    // Where the page stands on the canvas.
    virtual int PageLeftOffset() = 0;
    virtual int PageTopOffset() = 0;
    // Heights kept free at the top and bottom of each page, screen pixels.
    virtual int ReservedTopScreenHeight() { return 0; }
    virtual int ReservedBottomScreenHeight() { return 0; }
    // Left and right margins and the width of the text area.
    virtual int LeftMargin() = 0;
    virtual int RightMargin() = 0;
    virtual int TextAreaWidth() = 0;
    // The bottom of the text area (footnotes stand above it).
    virtual int TextAreaBottom() = 0;
    // Extra space above the text on page 1.
    virtual int FirstPageOffset() { return 0; }
    virtual void SetLastPageBottom(int) {}
    virtual bool PreviewMode() { return false; }
    // The footnote separator: its height (taken from a page once) and pen width.
    virtual int SeparatorHeight() { return 0; }
    virtual int SeparatorPenWidth() { return 1; }
    // Space between the last footnote and the bottom of the text area.
    virtual int FootnoteSpacing() { return 0; }
    // The footnote documents of every note of the printed document, ordered
    // by note item identity (std::less over the item pointers).
    virtual const std::vector<TRDFootnotePtblRDData*>& FootnoteDocuments() = 0;
};

// The base: a printable copy of a document that draws one page.
class TCustomPrintableRDData : public TRichDocRDData {
public:
    explicit TCustomPrintableRDData(TCustomRichDoc* owner);
    ~TCustomPrintableRDData() override;

    // ---- the source: shared items, guarded ----
    // Shares the items of source and remembers its change stamp.
    void AttachSource(TCustomRDData* source);
    // Raises ERichDocError when the source changed or was freed since it was attached.
    void CheckSource() const;
    bool SourceValid() const;

    // ---- page questions ----
    virtual TRDBackground* GetPrintBackground() { return nullptr; }
    virtual int GetPageTop(int) { return 0; }
    virtual int GetTopOffset() { return 0; }
    virtual int GetContinuationTop(int) { return 0; }
    virtual void DrawOverBackground(TCanvas&, int, bool, bool) {}
    virtual void DrawPageExtras(TCanvas&, int, bool) {}
    virtual void CheckPageNumber(int) {}
    virtual int GetColorMode() { return 1; }
    virtual void NotifyHyperlinkRect(TCustomRDData*, int, const QRect&) {}
    virtual void NotifyCheckpoint(TCustomRDData*, int, int, int) {}
    virtual bool PageExists(int) { return true; }
    virtual void GetPageRange(int page, int& firstDrawItem, int& partIndex, int& lastDrawItem);
    virtual int GetPageLeft(int) { return 0; }
    // Draws a page on any canvas (a printer's or an image's); the palette flag
    // changes nothing here (no device has palettes).
    virtual void DrawPage(int page, TCanvas& canvas, bool preview, bool palette);
    virtual void DrawBackgroundToBitmap(int x, int y, bool addItemPosition, int level,
                                        const TRDResolutionInfo& resolution, QImage& bitmap);
    virtual TCanvas* GetDeviceCanvas() { return nullptr; }
    virtual TCustomRDData* GetSourceDocument() { return FSource; }
    virtual bool IgnoresFootnotes() { return false; }

    // When set, the page background colour is not painted.
    bool NoFill = false;
    int CurrentPage = 0;

    // ---- answers of a document nobody shows ----
    bool SharesItems() override { return true; }
    uint16_t GetControlFlags() override;
    TRDHost* GetHost() override;
    void DoFormat(bool keepSelection, bool force, bool itemFlag1, bool itemFlag2, bool onlyNewItems,
                  TCanvas* canvas, int depth, bool keepScroll) override;
    int GetHOffset() override { return 0; }
    int GetVOffset() override { return 0; }
    int GetVAlignOffset() override { return 0; }
    void GetOrigin(int& x, int& y) override { x = y = 0; }
    void GetPointOrigin(int& x, int& y) override { x = y = 0; }
    void AdjustVScrollUnits() override {}
    void SetDocumentSize(int, int, bool) override {}
    void ScrollToV(int, bool) override {}
    void ScrollToH(int) override {}
    int GetScrollWidth() override { return 0; }
    int GetScrollHeight() override { return 0; }
    bool IsControlFocused() override { return false; }
    bool AnimationsEnabled() override { return false; }
    TRDBackground* GetBackground() override { return nullptr; }
    void InvalidateRect(const QRect&) override {}
    void UpdateControl() override {}

protected:
    // What drawing a page keeps while the page is drawn: made by DrawPage
    // and freed when it returns, so that a copy not being drawn (every cell
    // of a table between its pages) does not carry it.
    struct TDrawState {
        // The bitmap of the page background (the owner's picture).
        std::unique_ptr<QImage> PageBackground;
        TRDDrawLineInfo* CurrentDrawItem = nullptr;
        int CurrentItemTop = 0;
        // The resolution of the page being drawn.
        TRDResolutionInfo Resolution;
    };
    // The state of the page being drawn; an empty one outside DrawPage.
    TDrawState& Drawing();
    // The draw item being drawn, or nil (nothing is made when no page is drawn).
    const TRDDrawLineInfo* CurrentDrawItem() const { return FDrawing ? FDrawing->CurrentDrawItem : nullptr; }

    void DrawPageBackground(TCanvas& canvas);
    // For a background drawn under the current draw item: moves (x, y) by the
    // item's place when asked, and answers its paragraph's background colour
    // (clNone without a current item).
    TColor CurrentItemBackground(int& x, int& y, bool addItemPosition, const TRDResolutionInfo& resolution);
    void DrawParagraphBackground(TCanvas& canvas, int i, int first, int last, int partIndex, int top, int left);
    void DrawItemBackground(QImage& bitmap, const TCustomRDItemInfo& item);
    // Fills bitmap with what lies at (x, y) (screen pixels) of the page.
    void FillFromPage(int x, int y, TColor paraColor, QImage& bitmap);

private:
    void DrawTextDrawItem(TCanvas& canvas, int i, int top, int left);
    void DrawBitmapItem(TCanvas& canvas, int i, int partIndex, int itemTop, int left);
    std::unique_ptr<TDrawState> FDrawing;
    TCustomRDData* FSource = nullptr;
    std::weak_ptr<const TCustomRDData::TRDItemsStamp> FSourceStamp;
    uint64_t FSourceChanges = 0;
};

// The state of pagination between calls of FillPage.
struct TRDPageFillState {
    int DrawItemNo = 0;
    int TopOffset = 0;
    bool FootnotesTakeHeight = false;
    // Footnote documents referenced on the current page (nil while none): the
    // finished page of a main document takes the list over.
    std::unique_ptr<TRDFootnoteRefList> Footnotes;
    int PageHeight = 0;
    bool SplitPending = false;
    int Y = 0;
    int PageStartY = 0;
};

class TCustomMultiPagePtblRDData : public TCustomPrintableRDData {
public:
    using TCustomPrintableRDData::TCustomPrintableRDData;
    ~TCustomMultiPagePtblRDData() override;

    int PageToSave = 0;
    std::unique_ptr<TRDPageCollection> Pages;

    int PageCount() const { return Pages ? Pages->Count() : 0; }
    int GetPageTop(int page) override;
    int GetContinuationTop(int page) override;
    bool PageExists(int page) override;
    void GetPageRange(int page, int& firstDrawItem, int& partIndex, int& lastDrawItem) override;
    void GetSaveRange(int scope, TRDSaveRange& range) override;
    void ClearFormatting() override;

    // Pagination hooks.
    virtual void PageDone(int, bool) {}
    virtual int GetFirstPageTopOffset() { return 0; }
    virtual int GetPageTopOffset() { return 0; }
    virtual void SetLastPageBottom(int) {}
    virtual void SetPageCount(int) {}
    virtual bool AllowsEmptyPageStart() { return true; }

    // Where a page starts, for soft page breaks of the source.
    void GetPageStartInfo(int page, int& itemNo, int& offset, int& partPosition);
    bool PageStartsInsideCells(int page);
    void PassPageStartToPart(int page, TCustomRDFormattedData* data);
    // The items a page shows, as RDF (save range kind 2).
    bool SavePageAsRDF(TRDStream& stream, int page, TRDLayoutInfo* layout, TRDBackground* background);

    // ---- pagination (PtRDPages.cpp) ----
    // Finishes the current page of state and opens the next one.
    void FillPage(TRDPageFillState& state);
    // Whether all pages are made (the last FillPage reached the end).
    bool PaginationDone(const TRDPageFillState& state) const
    {
        return !state.SplitPending && state.DrawItemNo >= DrawItems.Count() && Pages;
    }
    // The owner of the footnote documents (the main document's owner), or nil.
    virtual TRDPrintOwner* FootnoteOwner() { return nullptr; }
    // Lines and paragraphs of draw items.
    int LineTop(int i);
    int LastLineBottom(int i);
    int SpaceBeforeOf(int d);
    int SpaceAfterOf(int d);
    TParaInfo& ParaOfDrawItem(int d);

private:
    bool ChooseBreak(TRDPageFillState& st, bool atSplitItem, bool footnotesNotRegistered, TParaInfo* para);
    void StoreContentHeight(int page, int bottom);
    void CheckProgress(int pageCount);
    void AssignPageFootnotes(TRDPageFillState& st, int page);
    TRDPageInfo* AddPage(int firstDrawItem, int topY, int firstPart);
    void RemoveFootnotesOf(TRDPageFillState& st, int d);
    // The draw items that may split, found when pagination starts (nil
    // while there are none, as in most cells of a table).
    std::unique_ptr<std::vector<TRDMultiDrawItemInfo*>> FSplitItems;
};

// Whether the first block of lines that must stay together fits into height.
bool FirstBlockFits(TCustomMultiPagePtblRDData& document, int& height, bool onlySecondLineCheck,
                    bool footnotesTakeHeight, const TRDResolutionInfo& resolution);
// The printable footnote document of a note item, or nil.
TRDFootnotePtblRDData* FindFootnoteDocument(TCustomRDData* document, const TCustomRDItemInfo* noteItem);

class TCustomMainPtblRDData : public TCustomMultiPagePtblRDData {
public:
    TCustomMainPtblRDData(TCustomRichDoc* control, TRDPrintOwner& owner, TCustomRDData* source);
    ~TCustomMainPtblRDData() override;

    TRDPrintOwner& PrintOwner;
    std::unique_ptr<TRDMarkerList> MarkerList;
    // No document colour (GetColor answers clNone).
    bool Transparent = false;
    // 0 colours as they are, 1 system colours resolved, 2 grey, other: white.
    int ColorMode = 1;
    // The list and level the printed part starts inside of, read while the
    // state carries dsPartStartsInList (-1: none); taken from a source read
    // from a page part.
    int FirstParaListNo = -1;
    int FirstParaLevel = -1;

    // Reads the resolution of the printer canvas, which formatting measures on.
    void Prepare(TCanvas& printerCanvas);
    TCanvas* PrinterCanvas() const { return FPrinterCanvas; }
    const TRDResolutionInfo& DeviceResolution() const { return FResolution; }
    int ReservedTopHeight() const { return FReservedTop; }
    int ReservedBottomHeight() const { return FReservedBottom; }

    TRDBackground* GetPrintBackground() override;
    int GetPageTop(int page) override;
    int GetTopOffset() override;
    int GetContinuationTop(int page) override;
    void DrawPageExtras(TCanvas& canvas, int page, bool palette) override;
    void CheckPageNumber(int page) override;
    int GetColorMode() override { return ColorMode; }
    int GetPageLeft(int page) override;
    void DrawPage(int page, TCanvas& canvas, bool preview, bool palette) override;
    TCustomRDData* GetSourceDocument() override;
    int GetFirstPageTopOffset() override;
    void SetLastPageBottom(int value) override;
    void SetPageCount(int n) override;
    TRDPrintOwner* FootnoteOwner() override { return &PrintOwner; }
    // Sorts the page's footnotes and places them above the text area's
    // bottom. With numbers restarting on every page, each footnote's mark and
    // the reference inside its text are measured again with the new number.
    void PlaceFootnotes(TRDFootnoteRefList& list, int page);
    void DrawFootnoteSeparator(int page, int firstFootnoteTop, bool shortLine, TCanvas& canvas);

    TColor GetColor() override;
    void GetResolution(TCanvas* canvas, TRDResolutionInfo& info) override;
    TRDMarkerList* GetPrevMarkerList() override { return MarkerList.get(); }
    bool GetFirstParaListInfo(int& listNo, int& level) override;
    void Clear() override;
    TCanvas* GetCanvas() override { return FPrinterCanvas; }
    int GetWidth() override;
    int GetHeight() override;
    int GetLeftMargin() override;
    int GetRightMargin() override;
    int GetTopMargin() override { return 0; }
    int GetBottomMargin() override { return 0; }
    int GetMinTextWidth() override { return 0; }
    int GetMaxTextWidth() override { return 0; }

private:
    // The mark of a footnote numbered on its page (draw item d of document)
    // shows number, and takes the width that number needs.
    void ShowPageNumber(TCustomRDFormattedData& document, int d, int number);
    TCanvas* FPrinterCanvas = nullptr;
    TRDResolutionInfo FResolution;
    int FReservedTop = 0;
    int FReservedBottom = 0;
    int FLastPageBottom = 0;
};

class TRectPtblRDData : public TCustomMultiPagePtblRDData {
public:
    TRectPtblRDData(TCustomRichDoc* control, TCustomPrintableRDData* parent, TCustomRDData* source);

    TCustomPrintableRDData* ParentDocument;
    int Left = 0, Top = 0, DX = 0, DY = 0;
    int Width = 0, Height = 0;
    bool Transparent = false;
    TColor Color = clNone;

    TCustomMainPtblRDData* MainDocument();

    int GetPageTop(int page) override;
    int GetTopOffset() override { return Top + DY; }
    int GetContinuationTop(int page) override;
    int GetColorMode() override;
    void NotifyHyperlinkRect(TCustomRDData* source, int itemNo, const QRect& rect) override;
    void NotifyCheckpoint(TCustomRDData* source, int itemNo, int y, int x) override;
    int GetPageLeft(int) override { return Left + DX; }
    void DrawBackgroundToBitmap(int x, int y, bool addItemPosition, int level, const TRDResolutionInfo& resolution,
                                QImage& bitmap) override;
    TCanvas* GetDeviceCanvas() override;
    bool IgnoresFootnotes() override;
    TRDPrintOwner* FootnoteOwner() override;

    TCustomRDData* GetParentData() override { return ParentDocument; }
    TCustomRDData* GetAbsoluteParentData() override { return ParentDocument; }
    TCustomRDData* GetRootData() override { return ParentDocument->GetRootData(); }
    TCustomRDData* GetAbsoluteRootData() override { return ParentDocument->GetAbsoluteRootData(); }
    TColor GetColor() override { return Color; }
    void GetResolution(TCanvas* canvas, TRDResolutionInfo& info) override;
    int GetLeftMargin() override { return 0; }
    int GetRightMargin() override { return 0; }
    int GetTopMargin() override { return 0; }
    int GetBottomMargin() override { return 0; }
    int GetMinTextWidth() override { return 0; }
    int GetMaxTextWidth() override { return 0; }
    int GetWidth() override { return Width; }
    int GetHeight() override { return Height; }
    TCanvas* GetCanvas() override;
    // The document measures with its parent's font cache and keeps none of
    // its own; it frees only a cache made for it.
    void CreateFontInfoCache(TCanvas*) override {}
    void ReleaseFontInfoCache(TRDFontInfoCache*& cache) override;
    TRDFontInfoCache* GetFontInfoCache(TCanvas* canvas, TCustomRDFormattedData* requester) override;
};

// The printed document of one footnote: its note's text laid out at the
// text area's width, drawn at Left, Top of the page that shows its mark.
class TRDFootnotePtblRDData : public TRectPtblRDData {
public:
    TRDFootnotePtblRDData(TCustomRichDoc* control, TCustomMainPtblRDData* main, TCustomRDNoteItemInfo* noteItem);

    TCustomRDNoteItemInfo* const NoteItem;
    // Number on its page (1 for the first footnote of a page).
    int NumberOnPage = 0;
    // Where its mark stands: the document and the draw item.
    TCustomRDData* ReferenceDocument = nullptr;
    int ReferenceDrawItem = -1;

    // Lays the note out at width (device pixels); its height is the document's.
    void FormatAt(int width);
    int FootnoteHeight() const { return DocumentHeight; }
};
