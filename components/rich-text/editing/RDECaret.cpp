/*
 * Turns the caret's position into a list of stops for its line and from them shows, styles and
 * restores the caret. The caret is a pair: CaretDrawItemNo names a draw item, and CaretCharPosNo
 * indexes CharPositions, which BuildCharPositions fills for that draw item's line. So
 * CaretDrawItemNo is set first, BuildCharPositions runs next, and UpdateCaret then places the
 * caret, switches the current styles and reports the move. DoFormat carries the caret over a
 * rebuild of the draw items as an item position. A caret drawn by handlers runs beside this:
 * DrawCustomCaret marks a rectangle and PaintBuffered paints it.
 */
#include <algorithm>
#include <climits>
#include <vector>

#include "core/RDError.h"
#include "core/RDUnicode.h"
#include "document/RDDocEncoding.h"
#include "document/RDItem.h"
#include "editing/RDERDData.h"
#include "editing/RDEdit.h"
#include "styles/RDStyle.h"
#include "styles/RDTextStyles.h"
#include "text/RDTextCanvas.h"
#include "text/RDTextMeasure.h"

namespace {

// Caret geometry: a caret is one pixel wide and its draw item's height + 2
// high, never higher than this.
constexpr int CaretMaxHeight = 1000;
constexpr int CaretWidth = 1;
// The no-stop-chosen-yet mark of CaretCharPosNo while stops are built.
constexpr int CaretNoStop = 100000;

// Builds the stops of one line; the draw items' own builders append to Stops.
class TCaretStopBuilder {
public:
    TCaretStopBuilder(TRDEditRDData& data, int firstOfLine, int wanted)
        : Data(data), FirstOfLine(firstOfLine), Wanted(wanted)
    {
    }

    TRDEditRDData& Data;
    // The line's first draw item after a list marker. It alone gets a stop at its start; further
    // along the line, the end stop of the draw item before serves for that place too.
    int FirstOfLine;
    // The caret's draw offset minus 2. The start of a text is offset 1 and gives -1; the start
    // stop of a non-text item is offset 0 and gives -2.
    int Wanted;
    // A later choice replaces an earlier one. A non-text item at the line's start relies on this:
    // with Wanted -1 both of its stops match, and the end stop, added last, wins.
    int Chosen = CaretNoStop;

    // The caret is shown at posX + shift - 1, so shift 1 puts it on posX, 2 one pixel to the right
    // and 0 one pixel to the left.
    void Add(int d, int drawOffset, int posX, int shift, bool choose)
    {
        TRDCharPos pos;
        pos.DrawIndex = d;
        pos.DrawOffset = drawOffset;
        pos.PosX = posX;
        pos.CaretShift = shift;
        Data.CharPositions.push_back(pos);
        if (choose)
            Chosen = int(Data.CharPositions.size()) - 1;
    }

    bool HoldsCaret(int d) const { return Data.CaretDrawItemNo == d; }
    // The caret stands at the start of the draw item after d.
    bool CaretAtStartOfNext(int d) const { return Data.CaretDrawItemNo == d + 1 && Wanted < 0; }

    // The text of the draw item as drawn, measured with its style.
    void MeasureDrawn(int d, QByteArray& part, std::vector<int>& extents, int& flags)
    {
        const TRDDrawLineInfo* di = Data.DrawItems[d];
        const int itemNo = di->ItemNo;
        flags = Data.ItemOptionsOf(itemNo);
        TCanvas* canvas = Data.GetCanvas();
        TRDStyle* sheet = Data.GetRDStyle();
        const int style = Data.EffectiveStyleOfItem(itemNo);
        // The style has to be on the canvas before the measuring below, as the extents depend on
        // its font.
        sheet->ApplyStyle(*canvas, style, Data.BiDiModeOfPara(Data.ParaOfItem(itemNo)),
                          Data.GetControlFlags() & cfStylePixelsPerInch, nullptr, false);
        QByteArray display;
        // A style number outside the sheet falls back to the first text style, so the lookup stays
        // in range.
        const int safeStyle = style >= 0 && style < sheet->TextStyles().Count() ? style : 0;
        GetDisplayText(Data.TextOfItem(itemNo), *sheet->TextStyles().Items(safeStyle), Data.LineWrapsAfter(d), display,
                       false, Data.GetOptions() & rdoShowSpecialCharacters);
        part = CharCopy(display, di->Offs, di->Length, flags);
        extents.clear();
        if (part.isEmpty())
            return;
        int fit = 0;
        // The limit is far wider than the draw item so that the fit does not cut the extents
        // short. CharEnds counts in the same units, so extents[u - 1] is read as the width of the
        // first u units.
        ItemTextExtentEx(*canvas, part, 10 * std::max(1, di->Width), fit, &extents, flags);
    }

    // The 0-based unit boundaries after each whole character of the draw
    // item's text (the last one is its length). A draw item starts at a
    // character boundary, so the walk starts there.
    std::vector<int> CharEnds(int d)
    {
        const TRDDrawLineInfo* di = Data.DrawItems[d];
        const QByteArray& text = Data.TextOfItem(di->ItemNo);
        std::vector<int> ends;
        ends.reserve(size_t(std::max(0, di->Length)));
        const bool unicode = Data.ItemOptionsOf(di->ItemNo) & rdioUnicode;
        const uint32_t codePage = unicode ? 0 : Data.CodePageOfStyle(Data.EffectiveStyleOfItem(di->ItemNo));
        const bool doubleByte = !unicode && IsDoubleByteCodePage(codePage);
        const qsizetype first = di->Offs - 1;                          // 0-based unit
        const qsizetype end = std::min<qsizetype>(first + di->Length,  // units of the draw item
                                                  unicode ? text.size() / 2 : text.size());
        qsizetype at = first;
        while (at < end) {
            qsizetype step = 1;
            if (unicode) {
                // A surrogate pair is one step, so no stop falls inside it: an "a", a pair and a
                // "b" give the ends 1, 3 and 4. Both halves must lie within the draw item to count
                // as a pair.
                if (at + 1 < end && QChar::isHighSurrogate(WideUnitAt(text, at))
                    && QChar::isLowSurrogate(WideUnitAt(text, at + 1)))
                    step = 2;
            } else if (doubleByte) {
                step = DoubleByteCharSize(text, at, codePage);
            }
            // The bound keeps a character that would reach past the draw item from giving an end
            // beyond its length.
            at = std::min(at + step, end);
            ends.push_back(int(at - first));
        }
        return ends;
    }

    // Adds the stops of one draw item in text order: a start stop if it is first on the line, the
    // inner boundaries, then the end stop. In a right-to-left paragraph a non-text item has its
    // start stop at the right edge and its end stop at the left.
    void LeftToRight(int d)
    {
        const TRDDrawLineInfo* di = Data.DrawItems[d];
        const int itemNo = di->ItemNo;
        const bool text = Data.ItemAt(itemNo)->StyleNo >= 0;
        const bool rtl = Data.BiDiModeOfPara(Data.ParaOfItem(itemNo)) == TRDBiDiMode::rdbdRightToLeft;
        // 1. The start stop of the line's first draw item.
        if (d == FirstOfLine && !(text && Data.ItemLengthOf(itemNo) == 0)) {
            const bool choose = HoldsCaret(d) && Wanted < 0;
            if (text)
                Add(d, 1, di->Left, 1, choose);
            else if (rtl)
                Add(d, 0, di->Left + di->Width, 2, choose);
            else
                Add(d, 0, di->Left, 1, choose);
        }
        // 2. A stop after every whole character but the last.
        int lastInner = text ? 0 : -1;
        // An empty text item skips this step and got no start stop above. lastInner stays 0, so
        // the wanted offset 1 is past it and the end stop, its one stop, is chosen.
        if (text && di->Length > 0) {
            QByteArray part;
            std::vector<int> extents;
            int flags = 0;
            MeasureDrawn(d, part, extents, flags);
            const std::vector<int> ends = CharEnds(d);
            const int want = Wanted + 2;  // the wanted draw-item offset
            int before = 1;                // draw offset of the boundary before the character
            for (size_t k = 0; k + 1 < ends.size(); ++k) {
                const int u = ends[k];
                const int ext = u - 1 < int(extents.size()) && u >= 1 ? extents[size_t(u - 1)] : 0;
                // An offset inside a character moves on to that character's end. With the ends 1,
                // 3 and 4 and want 3, the stop at offset 2 is too early, and the next one, at
                // offset 4, is chosen because 3 lies above before = 2 and not above 4.
                const bool choose = HoldsCaret(d) && want > before && want <= u + 1;
                Add(d, u + 1, di->Left + di->JustifyExtra + ext, 1, choose);
                before = u + 1;
            }
            lastInner = before;
        }
        // 3. The end stop.
        const int endOffset = Data.DrawItemEndOffset(d);
        // A caret at the start of the next draw item is shown at this end stop, since that draw
        // item adds no start stop of its own. This holds within a line; a draw item that starts a
        // line has its own start stop.
        bool choose = false;
        if (d + 1 < Data.DrawItems.Count() && !Data.DrawItems[d + 1]->StartsLine() && CaretAtStartOfNext(d))
            choose = true;
        if (HoldsCaret(d)) {
            // Whatever lies past the last inner stop belongs to the end stop, including offsets
            // beyond the text, so a too large offset still finds a stop.
            if (text)
                choose = choose || Wanted + 2 > lastInner;
            else
                choose = choose || Wanted >= -1;
        }
        if (!text && rtl)
            Add(d, endOffset, di->Left, 1, choose);
        else
            Add(d, endOffset, di->Left + di->Width, text ? 1 : 2, choose);
    }

    // False when the text cannot be placed (the left-to-right builder runs instead).
    bool BiDi(int d)
    {
        const TRDDrawLineInfo* di = Data.DrawItems[d];
        const int itemNo = di->ItemNo;
        if (Data.ItemAt(itemNo)->StyleNo < 0 || di->Length == 0)
            return false;
        QByteArray part;
        std::vector<int> extents;
        int flags = 0;
        MeasureDrawn(d, part, extents, flags);
        std::vector<int> placed;
        // Both refusals come before the first Add, so LeftToRight can take over without leaving
        // doubled stops.
        if (!GetBiDiCaretPositions(*Data.GetCanvas(), part, placed, flags, di->Width - di->JustifyExtra))
            return false;
        std::vector<int> boundaries{0};
        for (int e : CharEnds(d))
            boundaries.push_back(e);
        const int n = boundaries.back();
        // The wanted offset as a 0-based boundary: draw offset 3 arrives as Wanted 1 and becomes
        // 2.
        const int value = Wanted + 1;
        for (size_t k = 0; k < boundaries.size(); ++k) {
            const int l = boundaries[k];
            if (l == 0 && d != FirstOfLine)
                continue;
            const int next = k + 1 < boundaries.size() ? boundaries[k + 1] : INT_MAX;
            bool choose = false;
            // An offset inside a character goes back to the boundary before it: with the
            // boundaries 0, 1, 3 and 4, value 2 chooses 1. A value past the end chooses the last
            // boundary.
            if (HoldsCaret(d))
                choose = (Wanted < 0 && l == 0) || l == value || (l < value && value < next && l != n)
                         || (l == n && value > n);
            if (l == n && d + 1 < Data.DrawItems.Count() && !Data.DrawItems[d + 1]->StartsLine()
                && CaretAtStartOfNext(d))
                choose = true;
            // A boundary without a measured place takes the last place there is, or 0 if there are
            // none.
            const int x = l < int(placed.size()) ? placed[size_t(l)] : placed.empty() ? 0 : placed.back();
            Add(d, l + 1, x + di->Left + di->JustifyExtra, 0, choose);
        }
        return true;
    }
};

} // namespace

// ---- caret stops ----

void TRDEditRDData::BuildCharPositions(int wantedDrawOffsetMinus2)
{
    // Takes the wanted draw offset minus 2 and rebuilds the stops from nothing, so indexes into
    // the old list are void after the call. With no draw item under the caret the list is left
    // empty.
    CharPositions.clear();
    if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count())
        return;
    // If no stop gets chosen, this mark stays as the index. It lies outside the list, which is how
    // UpdateCaret notices the failure.
    CaretCharPosNo = CaretNoStop;
    int first = 0, last = 0;
    GetLineBounds(CaretDrawItemNo, first, last);
    int wanted = wantedDrawOffsetMinus2;
    if (StyleOfDrawItem(first) == MarkerStyleNo) {
        // The caret cannot stand on a list marker, so it moves to the start of the draw item after
        // it. This must happen before the builder runs, which compares draw items with
        // CaretDrawItemNo.
        if (CaretDrawItemNo == first && first < last) {
            CaretDrawItemNo = first + 1;
            wanted = DrawItemStartOffset(first + 1) - 2;
        }
        ++first;
    }
    TCaretStopBuilder builder(*this, first, wanted);
    for (int d = first; d <= last; ++d) {
        // Text without a set direction goes straight to LeftToRight; other text does so if BiDi
        // declines.
        if (BiDiModeOfItem(DrawItems[d]->ItemNo) == TRDBiDiMode::rdbdUnspecified || !builder.BiDi(d))
            builder.LeftToRight(d);
    }
    CaretCharPosNo = builder.Chosen;
}

// Moves the caret off a list marker and sets drawOffset to the near edge of its new draw item. The
// direction is a preference: a marker at the very start is left forwards, one at the very end
// backwards. Off a marker, or with a marker as the sole draw item, nothing changes.
void TRDEditRDData::SkipMarkerDrawItem(bool forward, int& drawOffset)
{
    if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count()
        || StyleOfDrawItem(CaretDrawItemNo) != MarkerStyleNo)
        return;
    if ((forward || CaretDrawItemNo == 0) && CaretDrawItemNo + 1 < DrawItems.Count()) {
        ++CaretDrawItemNo;
        drawOffset = DrawItemStartOffset(CaretDrawItemNo);
    } else if (CaretDrawItemNo > 0) {
        --CaretDrawItemNo;
        drawOffset = DrawItemEndOffset(CaretDrawItemNo);
    }
}

// ---- showing the caret ----

QPoint TRDEditRDData::GetCaretPoint()
{
    // A caret without a valid stop gives (-1, -1). Otherwise the document position is turned into
    // a view position by taking off the scroll offsets.
    if (!CaretValid())
        return QPoint(-1, -1);
    const TRDCharPos& stop = CharPositions[size_t(CaretCharPosNo)];
    return QPoint(stop.PosX + stop.CaretShift - 1 - GetHOffset(), DrawItems[CaretDrawItemNo]->Top - 1 - GetVOffset());
}

QPoint TRDEditRDData::CaretPos() const
{
    return LastCaretPoint;
}

// Stops must be current when this is called. scroll brings the caret into view, keepCurrentStyles
// leaves the current paragraph and text styles as they are, and refreshResizerFirst brings the
// resizer up to date before it is tested below.
void TRDEditRDData::UpdateCaret(bool scroll, bool keepCurrentStyles, bool refreshResizerFirst)
{
    if (State & dsFormatting)
        return;
    if (refreshResizerFirst)
        CheckItemResizer();
    TCustomRichDocEdit* editor = Editor();
    // In these states there is no text caret to show. The move is still reported, but styles,
    // highlights and scrolling are left alone.
    if (GetChosenItem() != nullptr || editor->GetInplaceEditor() != nullptr || (State & dsAllSelected)) {
        editor->HideDrawnCaret();
        editor->DoCaretMove();
        return;
    }
    int height = 0, x = 0, top = 0;
    const bool resizerShown = ItemResizer != nullptr;
    if (resizerShown) {
        editor->HideDrawnCaret();
        editor->DoCaretMove();
    } else {
        if (CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems.Count()) {
            if (CaretCharPosNo < 0 || CaretCharPosNo >= int(CharPositions.size())) {
                // Back to the first stop, so that the next update succeeds.
                CaretDrawItemNo = 0;
                int offset = 0;
                SkipMarkerDrawItem(true, offset);
                BuildCharPositions(-1);
                // Set by hand because the build may have chosen another stop: offset 1 selects the
                // end stop of a non-text item.
                CaretCharPosNo = 0;
                throw ERichDocError(
                    "Invalid caret position. Please contact the developer, if you can reproduce this problem");
            }
            const TRDCharPos& stop = CharPositions[size_t(CaretCharPosNo)];
            // The caret takes over the draw item of its stop. A caret at the start of a draw item
            // within a line thus passes to the one before it, which then also supplies the height
            // and the style.
            CaretDrawItemNo = stop.DrawIndex;
            const TRDDrawLineInfo* di = DrawItems[CaretDrawItemNo];
            // With Top 100, Height 20 and no scrolling, the height is 22 and the caret's y is 99 +
            // 20 + 1 - 22 = 98. With Height 1500 the height is held at 1000 and y is 600, so a
            // capped caret stands at the lower end of the draw item.
            height = std::min(di->Height + 2, CaretMaxHeight);
            x = stop.PosX + stop.CaretShift - 1;
            top = di->Top - 1;
        }
        if (height != 0) {
            const TRDDrawLineInfo* di = DrawItems[CaretDrawItemNo];
            // Where the system caret would go: the caret's bottom one pixel
            // below the draw item's bottom.
            const QPoint place(x - GetHOffset() - CaretWidth / 2, top + di->Height + 1 - GetVOffset() - height);
            LastCaretPoint = place;
            editor->SetCaretPosOnly(place);
            const TRDDragDropCaretInfo* dropCaret = GetDragDropCaret();
            const bool dropActive = dropCaret != nullptr && dropCaret->RDData != nullptr;
            const bool hidden = editor->ReadOnly() && (editor->EditorOptions & rdoHideReadOnlyCaret);
            if (!dropActive && !hidden && IsControlFocused()) {
                // Stored even when the built-in caret stays hidden, because DrawCustomCaret starts
                // from this rectangle when an interval is set.
                CustomCaretRect = QRect(place, QSize(CaretWidth, height));
                if (editor->CustomCaretInterval <= 0)
                    editor->ShowDrawnCaret(CustomCaretRect, place);
                else
                    editor->HideDrawnCaret();
            } else {
                editor->HideDrawnCaret();
            }
        } else {
            editor->HideDrawnCaret();
        }
        CaretHeight = height;
    }
    if (CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems.Count()) {
        const int caretItem = DrawItems[CaretDrawItemNo]->ItemNo;
        if (!keepCurrentStyles)
            SetCurrentParaNo(ParaOfItem(caretItem));
        TCustomRDItemInfo* item = ItemAt(caretItem);
        if (item->GetBoolValueEx(0, GetRDStyle())) {
            HighlightedItem = item;
            InvalidateControl();
        } else if (HighlightedItem != nullptr) {
            // Reached when the caret has left the highlighted item for one that takes no
            // highlight; without the repaint the old highlight would stay visible.
            HighlightedItem = nullptr;
            InvalidateControl();
        }
        int styleItem = caretItem;
        // A backward selection whose end stands at the end of its draw item
        // takes its style from the text that continues after it.
        if (SelStartNo >= 0 && (SelEndNo < SelStartNo || (SelEndNo == SelStartNo && SelEndOffs < SelStartOffs))
            && SelEndNo + 1 < DrawItems.Count() && SelEndOffs == DrawItemEndOffset(SelEndNo)
            && (ItemOptionsOf(DrawItems[SelEndNo + 1]->ItemNo) & rdioContinuesPara))
            styleItem = DrawItems[SelEndNo + 1]->ItemNo;
        if (!keepCurrentStyles)
            SwitchStyleAtCaret(styleItem);
        if (ItemAt(styleItem)->GetBoolValueEx(4, GetRDStyle()))
            HighlightJumpAtCaret(styleItem);
        else
            UnhighlightJumpAtCaret();
    }
    // With a resizer shown, x and top were not computed, so there is nothing to scroll to. The
    // height is 0 when the document has no draw items.
    if (scroll && !resizerShown && CaretHeight != 0 && GetCapturingItem() == nullptr)
        ScrollRectIntoView(x, top, 5, CaretHeight);
    editor->DoCaretMove();
}

// Makes the style at the caret the current text style. A non-text item takes part if it has an
// associated text style and agrees to its use; otherwise the current style stays.
void TRDEditRDData::SwitchStyleAtCaret(int itemNo)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    int style = item->StyleNo;
    if (style < 0) {
        style = item->GetAssociatedTextStyleNo();
        if (style < 0 || !item->GetBoolValue(12))
            return;
    }
    TRDStyle* sheet = GetRDStyle();
    auto doNotSwitch = [&](int styleNo) {
        const int resolved = ResolveStyleNo(styleNo, item->ParaNo);
        return sheet && resolved >= 0 && resolved < sheet->TextStyles().Count()
               && (sheet->TextStyles().Items(resolved)->Protection & rdprDoNotAutoSwitch);
    };
    // A style marked against automatic switching is not taken up. The current style returns to the
    // last one that was, unless that one carries the mark too, in which case nothing changes.
    if (doNotSwitch(style)) {
        if (!doNotSwitch(LastSwitchableStyleNo))
            SetCurrentTextStyleNo(LastSwitchableStyleNo);
        return;
    }
    SetCurrentTextStyleNo(style);
    LastSwitchableStyleNo = style;
}

// Marks the jump under the caret as if hovered. dsJumpHighlighted records that the caret did it,
// so that UnhighlightJumpAtCaret can undo it and otherwise leaves HoverJumpId alone.
void TRDEditRDData::HighlightJumpAtCaret(int itemNo)
{
    if (Editor()->EditorOptions & rdoNoCaretHighlightJumps)
        return;
    HoverJumpId = ItemAt(itemNo)->JumpIndex;
    State |= dsJumpHighlighted;
    InvalidateControl();
}

void TRDEditRDData::UnhighlightJumpAtCaret()
{
    if (!(State & dsJumpHighlighted))
        return;
    HoverJumpId = -1;
    State &= ~dsJumpHighlighted;
    InvalidateControl();
}

// ---- keeping the caret across formatting ----

void TRDEditRDData::DoFormat(bool keepSelection, bool force, bool itemFlag1, bool itemFlag2, bool onlyNewItems,
                             TCanvas* canvas, int depth, bool keepScroll)
{
    if (State & dsFormatting)
        return;
    EnsureNotEmpty();
    // A one-time request: the flag is cleared as it is used, so the next call formats again.
    if (SkipNextFormat) {
        SkipNextFormat = false;
        return;
    }
    const bool lookAfterCaret = GetRDStyle() != nullptr && depth == 0;
    const bool keep = keepSelection || onlyNewItems;
    // Formatting rebuilds the draw items, so their numbers do not survive it. The caret is kept as
    // an item and an offset in it, and this must be read before the base class runs.
    int caretItem = -1, caretOffset = -1;
    if (lookAfterCaret && keep && CaretValid())
        DrawPosToItemPos(CaretDrawItemNo, CharPositions[size_t(CaretCharPosNo)].DrawOffset, caretOffset, caretItem);
    TRichDocRDData::DoFormat(keepSelection, force, itemFlag1, itemFlag2, onlyNewItems, canvas, depth, keepScroll);
    if (lookAfterCaret) {
        // The kept item may be gone or may have no draw item after formatting; the caret then goes
        // to the first stop and the selection is dropped, as it also does when nothing was to be
        // kept.
        if (keep && caretItem >= 0 && caretItem < ItemCount() && FirstDrawItemOfItem(caretItem) >= 0) {
            int drawOffset = 0, d = -1;
            ItemPosToDrawPos(caretItem, caretOffset, drawOffset, d);
            CaretDrawItemNo = d;
            BuildCharPositions(drawOffset - 2);
        } else {
            Deselect(nullptr, false);
            if (DrawItems.Count() > 0) {
                // The first stop, off a list marker (a marker alone on
                // its line, before a table, has none).
                CaretDrawItemNo = 0;
                int drawOffset = 0;
                SkipMarkerDrawItem(true, drawOffset);
                BuildCharPositions(-1);
                // Overrides the choice of the build, which for a non-text first item would be its
                // end stop.
                CaretCharPosNo = 0;
            } else {
                CaretDrawItemNo = -1;
                CaretCharPosNo = -1;
                CharPositions.clear();
            }
        }
        // Must come before UpdateCaret, which looks at the resizer and is told here not to refresh
        // it.
        RefreshItemResizer();
        // Plain formatting keeps the current styles, so a style picked for the next typing is not
        // lost. After a caret reset they follow the caret again.
        UpdateCaret(false, !(State & dsCaretReset), false);
    }
    if (depth == 0)
        State &= ~dsCaretReset;
}

// ---- hypertext in an editor ----

void TRDEditRDData::EnableJumps(bool forced)
{
    // forced lifts the read-only test alone; while an item holds the capture the jump list is left
    // untouched in either case.
    if ((!forced && Editor()->ReadOnly()) || GetCapturingItem() != nullptr)
        return;
    ClearJumpList();
    int first = 0;
    BuildJumpList(first, &JumpList);
    SetControlFlags(GetControlFlags() | cfJumpsActive);
    State &= ~dsJumpHighlighted;
    InvalidateControl();
}

void TRDEditRDData::DisableJumps()
{
    if (Editor()->ReadOnly() || GetCapturingItem() != nullptr || !(GetControlFlags() & cfJumpsActive))
        return;
    ClearJumpList();
    SetControlFlags(GetControlFlags() & ~cfJumpsActive);
    State &= ~dsJumpHighlighted;
    // Runs after the flags are cleared, so that a jump under the caret can get its caret highlight
    // back.
    UpdateCaret(false, true, false);
    InvalidateControl();
}

bool TRDEditRDData::BeginExportJumps()
{
    if (!(GetControlFlags() & cfEditor) || HasNoDrawItems())
        return false;
    // Forced so that a read-only editor gets its jump list for the export as well.
    EnableJumps(true);
    return true;
}

// ---- the custom caret ----

void TRDEditRDData::StartCustomCaretTimer()
{
    // The flag keeps a second call from starting the timer again. Without an interval or a window
    // handle nothing starts and the flag stays off, so a later call can try again.
    TCustomRichDocEdit* editor = Editor();
    if (CustomCaretTimerOn || editor->CustomCaretInterval <= 0 || !editor->HandleAllocated())
        return;
    editor->StartCustomCaretTimer();
    CustomCaretTimerOn = true;
}

void TRDEditRDData::StopCustomCaretTimer()
{
    if (!CustomCaretTimerOn)
        return;
    Editor()->StopCustomCaretTimer();
    CustomCaretTimerOn = false;
}

// A custom caret needs a draw handler and focus, and gives way to an in-place editor, a resizer, a
// chosen item or a drag-and-drop caret. The last is asked of the root document, as the drop may be
// aimed at another document within it.
bool TRDEditRDData::CustomCaretAllowed()
{
    TCustomRichDocEdit* editor = Editor();
    if (editor->GetInplaceEditor() != nullptr || !editor->HasFocusWithin() || ItemResizer != nullptr
        || GetChosenItem() != nullptr || !editor->OnDrawCustomCaret)
        return false;
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    const TRDDragDropCaretInfo* dropCaret = root ? root->GetDragDropCaret() : nullptr;
    return dropCaret == nullptr || dropCaret->RDData == nullptr;
}

// Draws nothing itself: it removes the old caret, records the new rectangle and asks for a
// repaint, in which PaintBuffered calls the handler. If a custom caret is not allowed, the old one
// is still removed.
void TRDEditRDData::DrawCustomCaret()
{
    EraseCustomCaret();
    if (!CustomCaretAllowed())
        return;
    TCustomRichDocEdit* editor = Editor();
    // A copy, so that the handler can resize the caret without changing the place kept by
    // UpdateCaret.
    QRect rect = CustomCaretRect;
    try {
        if (editor->OnMeasureCustomCaret)
            editor->OnMeasureCustomCaret(editor, rect);
    } catch (...) {
        // A failing handler leaves the caret undrawn.
        return;
    }
    CaretBackgroundPos = rect.topLeft();
    CustomCaretDrawnRect = rect;
    CustomCaretDrawn = true;
    InvalidateRect(rect);
}

void TRDEditRDData::EraseCustomCaret()
{
    if (!CustomCaretDrawn)
        return;
    // Uses the rectangle last drawn, not CustomCaretRect, which may have moved on since.
    InvalidateRect(CustomCaretDrawnRect);
    FreeCaretBackground();
}

void TRDEditRDData::FreeCaretBackground()
{
    CaretBackground.reset();
    CustomCaretDrawn = false;
}

// Passes on the base class's result unchanged. Whether the caret is allowed is asked again here,
// because focus or the resizer may have changed since DrawCustomCaret ran.
bool TRDEditRDData::PaintBuffered(TCanvas& canvas, const QRect& clip)
{
    const bool failed = TRichDocRDData::PaintBuffered(canvas, clip);
    // The custom caret goes over what was painted, while its timer runs.
    if (CustomCaretTimerOn && CustomCaretDrawn && CustomCaretDrawnRect.intersects(clip) && CustomCaretAllowed()) {
        try {
            Editor()->OnDrawCustomCaret(Editor(), canvas, CustomCaretDrawnRect);
        } catch (...) {
            // Drawing the custom caret never breaks painting.
        }
    }
    return failed;
}
