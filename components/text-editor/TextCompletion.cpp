// The completion popup: its window (kinds, filtering, keys, mouse, wheel,
// painting, sizing), the component that shows and places it, and the
// attached popup that hears its editors' keys and commands.
#include "TextCompletion.h"

#include "ImageList.h"
#include "TextEdit.h"
#include "TextEditInternal.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

// Without a highlighter these end a word when the word-break characters are
// considered.
TCharSet CompletionDefaultWordBreaks()
{
    // Holds the space and the punctuation of the literal below. ActivateFor falls back on it when
    // scoConsiderWordBreakChars is on and the editor has no highlighter to supply its own
    // characters.
    TCharSet set;
    for (QChar c : QStringLiteral(" !\"'()*+,-./:;=?[\\]^{|}"))
        set.set(c.unicode());
    return set;
}

// Code 32 and everything below it counts as blank, so tabs and control characters stop the
// backward scans in ActivateFor even when the form's break set is empty.
bool CompletionIsBlankOrBreak(QChar c, const TTextBaseCompletionProposalForm& form)
{
    return c.unicode() <= 32 || form.InWordBreakSet(c);
}

// The first characters of text compared with typed, as the options say.
bool CompletionPrefixEquals(const QString& text, const QString& typed, bool ansi, bool caseSensitive)
{
    // A text shorter than what was typed cannot begin with it. An empty typed string passes this
    // test and equals the empty head, so it matches every item. Without case sensitivity, "Print"
    // and "pr" compare "Pr" with "pr" and match.
    if (text.size() < typed.size())
        return false;
    const QString head = text.left(typed.size());
    // The scoAnsiStrings route compares by the user's locale. localeAwareCompare takes no case
    // argument, so both sides are lowered first when case does not matter.
    if (ansi) {
        if (caseSensitive)
            return QString::localeAwareCompare(head, typed) == 0;
        return QString::localeAwareCompare(head.toLower(), typed.toLower()) == 0;
    }
    return QString::compare(head, typed, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// A canvas to measure on outside a paint.
class TCompletionMeasureCanvas {
public:
    // One pixel is enough because the canvas serves to measure text and its drawing is not shown.
    explicit TCompletionMeasureCanvas(const TFont& font) : FImage(1, 1, QImage::Format_ARGB32), FPainter(&FImage)
    {
        FCanvas.Font = font;
    }
    TCanvas& Canvas() { return FCanvas; }

private:
    // The declaration order matters: members are built from top to bottom, so the image exists
    // before the painter opens on it and the painter before the canvas. Destruction runs the other
    // way, ending the painter before its image goes.
    QImage FImage;
    QPainter FPainter;
    TCanvas FCanvas{FPainter};
};

}  // namespace

// ================================================================ the window

TTextBaseCompletionProposalForm::TTextBaseCompletionProposalForm(TTextBaseCompletionProposal* owner)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), FOwner(owner)
{
    FFont.Name = QStringLiteral("MS Sans Serif");
    FFont.Size = 8;
    FTitleFont = FFont;
    FTitleFont.Bold = true;
    FTitleFont.Color = clBtnText;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    // The list keeps the keys; the bar only scrolls.
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    // Code that moves the bar itself blocks its signals first, so ScrollBarMoved hears the user's
    // scrolling and not the echo of a selection change.
    connect(FScrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { TextEditGuarded("completion scroll", [&] { ScrollBarMoved(value); }); });
    connect(FScrollBar, &QScrollBar::actionTriggered, this, [this](int) {
        TextEditGuarded("completion scroll", [&] {
            // Scrolling hands the keys back: to the editor, which passes them
            // on to this window while it is registered.
            if (TCustomTextEdit* editor = Editor())
                editor->SetFocus();
        });
    });
    // The scroll bar has to exist by now, because SetPopupKind shows or hides it.
    MeasureFonts();
    SetPopupKind(ctCode);
    resize(260, 100);
}

// Undoes what showEvent did to the editor in case the window dies while still showing. The base
// class destructor can no longer reach this class's hideEvent, so the unregistering and the caret
// setting are repeated here.
TTextBaseCompletionProposalForm::~TTextBaseCompletionProposalForm()
{
    if (TCustomTextEdit* editor = FShownFor.data()) {
        if (FRegistered)
            editor->UnregisterPopupForm(this);
        editor->SetShowCaretUnfocused(FSavedShowCaretUnfocused);
    }
}

// Drops the pointers to a dying editor without calling it. By the time QObject emits destroyed its
// QPointers already read null, so a null pointer counts as a match as well as an equal address.
// Clearing FShownFor and FRegistered together keeps hideEvent and the destructor from reaching for
// that editor.
void TTextBaseCompletionProposalForm::ForgetEditor(QObject* editor)
{
    if (FEditor.isNull() || static_cast<QObject*>(FEditor.data()) == editor)
        FEditor = nullptr;
    if (FShownFor.isNull() || static_cast<QObject*>(FShownFor.data()) == editor) {
        FShownFor = nullptr;
        FRegistered = false;
    }
}

// Ties the popup's native window to the editor's top-level window as its transient parent, so the
// window system keeps the two together. ShowAt calls it after SetPopupKind, since a change of
// window flags can replace the native window. Without an editor, or while the editor's window has
// no native handle, nothing changes.
void TTextBaseCompletionProposalForm::FollowEditorWindow()
{
    TCustomTextEdit* editor = Editor();
    QWidget* owner = editor ? editor->window() : nullptr;
    QWindow* parent = owner ? owner->windowHandle() : nullptr;
    if (!parent || owner == this)
        return;
    // windowHandle() is null until the native window exists, so it is created before the parent is
    // set.
    create();
    if (QWindow* own = windowHandle(); own && own->transientParent() != parent)
        own->setTransientParent(parent);
}

// Pixels of frame on each side of the list. The contents margins, SnappedHeight and PlaceWindow
// all count with it, and the same strip is where a press starts a resize, so a different value has
// to come from here.
int TTextBaseCompletionProposalForm::FrameWidth()
{
    return 4;
}

// Keeps the cached text heights in step with the two fonts. Code that changes FFont or FTitleFont
// has to call it, as the setters do, or rows and title keep the old height.
void TTextBaseCompletionProposalForm::MeasureFonts()
{
    FFontHeight = TextHeightOf(FFont, QStringLiteral("CompletionProposal"));
    FTitleTextHeight = TextHeightOf(FTitleFont, QStringLiteral("CompletionProposal"));
}

void TTextBaseCompletionProposalForm::SetFont(const TFont& value)
{
    FFont = value;
    MeasureFonts();
    update();
}

void TTextBaseCompletionProposalForm::SetTitleFont(const TFont& value)
{
    FTitleFont = value;
    MeasureFonts();
    update();
}

void TTextBaseCompletionProposalForm::SetTitle(const QString& value)
{
    FTitle = value;
    update();
}

void TTextBaseCompletionProposalForm::SetItemHeight(int value)
{
    FItemHeight = value;
    update();
}

void TTextBaseCompletionProposalForm::SetResizeable(bool value)
{
    FResizeable = value;
}

// Turns the same window into a list, a hint or a parameter display. The frame margins and the
// scroll bar belong to the list; the other kinds draw to the window's edge.
void TTextBaseCompletionProposalForm::SetPopupKind(TextCompletionType value)
{
    FPopupKind = value;
    // The list is a popup: the keys and the mouse are its own until it
    // closes, and a click elsewhere closes it. The others are tool tips.
    const Qt::WindowFlags flags = (value == ctCode ? Qt::Popup : Qt::ToolTip) | Qt::FramelessWindowHint;
    // setWindowFlags hides a visible widget, so it is called only on a real change. Without the
    // test, refreshing an open parameter list after each command would hide and reopen it.
    if (windowFlags() != flags)
        setWindowFlags(flags);
    const int frame = value == ctCode ? FrameWidth() : 0;
    setContentsMargins(frame, frame, frame, frame);
    // The hint and the parameter list leave the focus where it is.
    setAttribute(Qt::WA_ShowWithoutActivating, value != ctCode);
    FScrollBar->setVisible(value == ctCode);
}

// Translates a row of the filtered list into its index in the full item list, or -1 when the row
// does not exist. With items "alpha", "beta", "bar" and "b" typed in limiting mode, row 0 gives 1
// and row 1 gives 2. The application's handlers receive this index, not the row.
int TTextBaseCompletionProposalForm::FilteredIndex(int shown) const
{
    if (shown < 0 || shown >= static_cast<int>(FFilteredIndexes.size()))
        return -1;
    return FFilteredIndexes[static_cast<size_t>(shown)];
}

void TTextBaseCompletionProposalForm::ResetFilteredItems()
{
    // Shows the full list again with a one-to-one index map. The two filtered containers must keep
    // the same length, because rows are looked up in both.
    FFilteredItems = FItemList;
    FFilteredIndexes.resize(static_cast<size_t>(FItemList.size()));
    for (size_t i = 0; i < FFilteredIndexes.size(); ++i)
        FFilteredIndexes[i] = static_cast<int>(i);
    // A shorter new list may leave the selection or the scroll position past its end. The
    // selection falls back to the first item and the position to the last valid row; an empty list
    // gives 0 for both.
    if (FSelectedItem >= FFilteredItems.size())
        FSelectedItem = 0;
    FScrollPosition = std::min(FScrollPosition, std::max(0, static_cast<int>(FFilteredItems.size()) - 1));
}

QString TTextBaseCompletionProposalForm::CompareText(int index) const
{
    // What typing is matched against: the insert text when there is an insert list, otherwise the
    // shown text, freed of formatting commands when it has them. value() yields an empty string
    // for a missing index, so an insert list shorter than the item list leaves the extra items
    // matching just an empty typed text.
    if (HasOption(scoUseInsertList))
        return FInsertList.value(index);
    const QString item = FItemList.value(index);
    return HasOption(scoUsePrettyText) ? StripFormatting(item) : item;
}

bool TTextBaseCompletionProposalForm::ItemMatches(int index, const QString& typed) const
{
    return CompletionPrefixEquals(CompareText(index), typed, HasOption(scoAnsiStrings), HasOption(scoCaseSensitive));
}

// Records the part of the word typed so far and brings the list in line with it. The key handlers
// call it with one character more or less, and ShowAt with the word found at the caret. Hints and
// parameter lists only store the text.
void TTextBaseCompletionProposalForm::SetTypedText(const QString& value)
{
    FTypedText = value;
    if (FPopupKind != ctCode)
        return;
    // In this mode the list is rebuilt from the full item list, not narrowed from the last result,
    // so that removing a character brings items back. The index map is filled alongside. Nothing
    // matching leaves an empty list, which stays open if it was showing.
    if (HasOption(scoLimitToMatchedText)) {
        FFilteredItems.clear();
        FFilteredIndexes.clear();
        for (int i = 0; i < FItemList.size(); ++i)
            if (ItemMatches(i, value)) {
                FFilteredItems << FItemList.at(i);
                FFilteredIndexes.push_back(i);
            }
        FSelectedItem = 0;
        FScrollPosition = 0;
        UpdateScrollBar();
        // SelectItem does not run on this path, so the change is reported here. The first
        // remaining row is the new selection.
        if (isVisible() && !FFilteredItems.isEmpty() && FOwner->OnChange)
            FOwner->OnChange(FOwner, FilteredIndex(0));
        update();
        return;
    }
    // Without limiting, the list stays whole and the first match is selected. When nothing
    // matches, match stays 0 and the selection returns to the first item.
    int match = 0;
    for (int i = 0; i < FItemList.size(); ++i)
        if (ItemMatches(i, value)) {
            match = i;
            break;
        }
    SelectItem(match);
}

int TTextBaseCompletionProposalForm::ScrollPosition() const
{
    return FScrollPosition;
}

// Moves the selection and scrolls just far enough to show it. Negative values become 0, while rows
// past the end are ignored, so callers can pass an unchecked row. OnChange fires for a visible
// list when the row really changes.
void TTextBaseCompletionProposalForm::SelectItem(int value)
{
    if (value <= 0 && FSelectedItem == 0)
        return;
    value = std::max(value, 0);
    if (value == FSelectedItem || value >= FFilteredItems.size())
        return;
    FSelectedItem = value;
    // Scrolls by the least amount. With 7 visible lines at position 3, rows 3 to 9 are shown:
    // selecting 2 moves the position to 2, and selecting 10 moves it to 10 - 7 + 1 = 4.
    if (value < FScrollPosition)
        FScrollPosition = value;
    else if (value > FScrollPosition + FVisibleLines - 1)
        FScrollPosition = value - FVisibleLines + 1;
    {
        // Setting the bar would otherwise emit valueChanged and run ScrollBarMoved, which calls
        // back into this method.
        const QSignalBlocker block(FScrollBar);
        FScrollBar->setValue(FScrollPosition);
    }
    if (FPopupKind == ctCode && isVisible() && FOwner->OnChange)
        FOwner->OnChange(FOwner, FilteredIndex(value));
    update();
}

// Steps are clamped to the list, so Page Down near the end lands on the last item. The empty list
// returns early because std::clamp needs its lower bound not to exceed its upper one.
void TTextBaseCompletionProposalForm::MoveSelection(int delta)
{
    const int count = static_cast<int>(FFilteredItems.size());
    if (count == 0)
        return;
    SelectItem(std::clamp(FSelectedItem + delta, 0, count - 1));
}

void TTextBaseCompletionProposalForm::EnsureSelectionVisible()
{
    if (FSelectedItem < FScrollPosition)
        FScrollPosition = FSelectedItem;
    else if (FSelectedItem > FScrollPosition + FVisibleLines - 1)
        FScrollPosition = FSelectedItem - FVisibleLines + 1;
    FScrollPosition = std::max(FScrollPosition, 0);
    const QSignalBlocker block(FScrollBar);
    FScrollBar->setValue(FScrollPosition);
}

// Fits the bar's range to the filtered count and the visible lines. With 20 items and 7 lines the
// range is 0 to 13, so the last page is full. Fewer items than lines give a disabled bar with
// range 0 to 0. FVisibleLines has to be current before the call, which is why resizeEvent sets it
// first.
void TTextBaseCompletionProposalForm::UpdateScrollBar()
{
    const QSignalBlocker block(FScrollBar);
    const int count = static_cast<int>(FFilteredItems.size());
    if (count < FVisibleLines) {
        FScrollBar->setEnabled(false);
        FScrollBar->setRange(0, 0);
    } else {
        FScrollBar->setEnabled(true);
        FScrollBar->setRange(0, count - FVisibleLines);
        FScrollBar->setPageStep(FVisibleLines);
        FScrollBar->setSingleStep(1);
    }
    // The position is clamped after the range is set, since a filtered list may have shrunk below
    // the old position.
    FScrollPosition = std::clamp(FScrollPosition, 0, FScrollBar->maximum());
    FScrollBar->setValue(FScrollPosition);
}

// Runs when the user moves the bar. The position is stored first, so that the SelectItem calls
// find their row already in view and do not scroll again. With 7 lines, scrolling to 3 pulls a
// selection at 1 down to 3 and one at 12 up to 9.
void TTextBaseCompletionProposalForm::ScrollBarMoved(int value)
{
    FScrollPosition = value;
    // The selection follows into the shown lines.
    if (FSelectedItem < value)
        SelectItem(value);
    else if (FSelectedItem > value + FVisibleLines - 1)
        SelectItem(value + FVisibleLines - 1);
    update();
}

// Gives the row under a y in window coordinates, or -1 above the first row. With the list starting
// at 4, rows 13 high and a scroll position of 3, y = 30 gives 26 / 13 + 3 = 5. The result can lie
// past the last item; SelectItem ignores such a row and the double click tests for it.
int TTextBaseCompletionProposalForm::ItemAtY(int y) const
{
    const int top = contentsRect().top() + TitleHeight();
    if (y < top || LineHeight() <= 0)
        return -1;
    return (y - top) / LineHeight() + FScrollPosition;
}

// Rounds a window height down to whole rows, with at least one. With rows 13 high, no title and a
// frame of 2 * 4, a request of 100 leaves 92, which holds 7 rows, and gives 7 * 13 + 8 = 99.
// Snapping a snapped height returns it unchanged, which ends the resize in resizeEvent.
int TTextBaseCompletionProposalForm::SnappedHeight(int requested) const
{
    const int frame = 2 * FrameWidth();
    const int lh = std::max(1, LineHeight());
    const int lines = std::max(1, (requested - frame - TitleHeight()) / lh);
    return lines * lh + TitleHeight() + frame;
}

void TTextBaseCompletionProposalForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    TextEditGuarded("completion size", [&] {
        const QRect client = contentsRect();
        const int lh = std::max(1, LineHeight());
        if (FPopupKind == ctCode) {
            // The list may not get narrower than its scroll bar and frame. The mouse drag uses
            // this minimum as its limit for the left edge too.
            const int least = FScrollBar->sizeHint().width() + 2 * FrameWidth();
            if (minimumWidth() != least)
                setMinimumWidth(least);
            // The list shows whole items only.
            const int snapped = SnappedHeight(height());
            // The resize brings another resize event with the snapped height, and that one does
            // the layout below. Hence the return here.
            if (snapped != height()) {
                resize(width(), snapped);
                return;
            }
            FVisibleLines = std::max(1, (client.height() - TitleHeight()) / lh);
            const int bar = FScrollBar->sizeHint().width();
            // QRect::right() is the last pixel inside the rectangle, so 1 is added to place the
            // bar flush with the edge.
            FScrollBar->setGeometry(client.right() + 1 - bar, client.top() + TitleHeight(), bar,
                                    client.height() - TitleHeight());
            UpdateScrollBar();
        } else {
            // The minimum set for the list would otherwise keep a short hint too wide.
            if (minimumWidth() != 0)
                setMinimumWidth(0);
            // The 2 is the one-pixel border on both sides. PlaceWindow adds the same amounts when
            // it works out the height.
            FVisibleLines = std::max(1, (client.height() - 2 - 2 * Margin) / lh);
        }
    });
}

// ---------------------------------------------------------------- painting

void TTextBaseCompletionProposalForm::paintEvent(QPaintEvent*)
{
    TextEditGuarded("completion paint", [&] {
        QPainter painter(this);
        const QRect client = contentsRect();
        // The list paints frame, title and rows, leaving out the strip under a visible scroll bar.
        // The other kinds have no frame and fill the whole window.
        if (FPopupKind == ctCode) {
            PaintFrame(painter);
            if (TitleHeight() > 0)
                PaintTitle(painter, QRect(client.left(), client.top(), client.width(), TitleHeight()));
            const int bar = FScrollBar->isVisible() ? FScrollBar->width() : 0;
            PaintItems(painter, QRect(client.left(), client.top() + TitleHeight(), client.width() - bar,
                                      client.height() - TitleHeight()));
            return;
        }
        painter.fillRect(rect(), ToQColor(ClBackground));
        PaintItems(painter, rect().adjusted(1 + Margin, 1 + Margin, -1 - Margin, -1 - Margin));
        // A thin dark line round the hint.
        painter.setPen(ToQColor(clBlack));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height. Without the reduction the right and bottom lines would fall outside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    });
}

void TTextBaseCompletionProposalForm::PaintFrame(QPainter& painter)
{
    const QRect r = rect();
    painter.fillRect(r, ToQColor(clBtnFace));
    painter.setPen(ToQColor(clBtnHighlight));
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.setPen(ToQColor(cl3DDkShadow));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter.setPen(ToQColor(clBtnShadow));
    // This rectangle runs just outside the contents. In a window 100 wide with a frame of 4 the
    // contents cover columns 4 to 95, and the lines land on columns 3 and 96, where the rows do
    // not paint over them.
    painter.drawRect(contentsRect().adjusted(-1, -1, 0, 0));
}

void TTextBaseCompletionProposalForm::PaintTitle(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, ToQColor(ClTitleBackground));
    TCanvas canvas(painter);
    canvas.Font = FTitleFont;
    canvas.BrushStyle = TBrushStyle::Clear;
    int x = area.left() + Margin;
    if (HasOption(scoTitleIsCentered))
        x = area.left() + (area.width() - canvas.TextWidth(FTitle)) / 2;
    // Clipped so that a title wider than the list cannot run into the frame.
    painter.setClipRect(area);
    canvas.TextOut(x, area.top() + 2, FTitle);
    painter.setClipping(false);
}

void TTextBaseCompletionProposalForm::PaintItems(QPainter& painter, const QRect& area)
{
    const int lh = std::max(1, LineHeight());
    const bool list = FPopupKind == ctCode;
    painter.fillRect(area, ToQColor(ClBackground));
    painter.setClipRect(area);
    TCanvas canvas(painter);
    // The list draws one page from the scroll position. Hints and parameter lists do not scroll,
    // so their rows start at 0 and run through the whole list.
    const int first = list ? FScrollPosition : 0;
    const int rows = list ? FVisibleLines : static_cast<int>(FFilteredItems.size());
    for (int row = 0; row < rows; ++row) {
        const int shown = first + row;
        if (shown >= FFilteredItems.size())
            break;
        const QRect itemRect(area.left(), area.top() + row * lh, area.width(), lh);
        const bool selected = list && shown == FSelectedItem;
        // The font and brush are set again for each row, because the selected row and an
        // OnPaintItem handler may have changed them.
        canvas.Font = FFont;
        canvas.BrushStyle = TBrushStyle::Solid;
        canvas.BrushColor = selected ? ClSelect : ClBackground;
        if (selected) {
            canvas.Font.Color = ClSelectedText;
            painter.fillRect(itemRect, ToQColor(ClSelect));
        }
        bool customDraw = false;
        // The handler gets the index in the full item list and can take over the row through
        // customDraw. It runs after the selection background is filled, so a custom row starts
        // from the right colour.
        if (FOwner->OnPaintItem)
            FOwner->OnPaintItem(FOwner, FilteredIndex(shown), canvas, itemRect, customDraw);
        if (customDraw)
            continue;
        const QString& item = FFilteredItems.at(shown);
        // Parameter rows are stripped of their own formatting first; HighlightParameter then marks
        // the parameter numbered CurrentIndex. PlaceWindow measures the same way, so the window
        // fits the marked text.
        if (FPopupKind == ctParams) {
            DrawFormattedText(canvas, itemRect, HighlightParameter(StripFormatting(item), CurrentIndex), Images,
                              &FColumns, false);
        } else if (!list) {
            DrawFormattedText(canvas, itemRect, item, Images, nullptr, false);
        } else if (HasOption(scoUsePrettyText)) {
            DrawFormattedText(canvas, itemRect.adjusted(Margin, 0, 0, 0), item, Images, &FColumns, selected);
        } else {
            canvas.TextOut(itemRect.left() + Margin, itemRect.top(), item);
        }
    }
    painter.setClipping(false);
}

// ---------------------------------------------------------------- keys, mouse, wheel

bool TTextBaseCompletionProposalForm::focusNextPrevChild(bool)
{
    // Tab belongs to the list.
    return false;
}

void TTextBaseCompletionProposalForm::keyPressEvent(QKeyEvent* e)
{
    // Accepted before the kind is tested, so a hint or parameter list takes the key as well,
    // without acting on it.
    e->accept();
    if (FPopupKind != ctCode)
        return;
    TextEditGuarded("completion key", [&] {
        const std::uint16_t key = VirtualKeyFromQt(e->key(), e->modifiers());
        const TShiftState shift = ShiftStateFromQt(e->modifiers());
        TCustomTextEdit* editor = Editor();
        // Sends a command to the editor the list belongs to, so the text follows the keys while
        // the list has them. Without an editor it does nothing and the list still works.
        auto run = [&](TTextEditorCommand command, QChar c = QChar()) {
            if (editor)
                editor->DispatchEditorCommand(command, c);
        };
        bool handled = true;
        switch (key) {
        case VK_BACK:
            if (shift & ssShift) {
                handled = false;
                break;
            }
            // FTypedText mirrors the text between the start of the word and the caret. Once it is
            // empty, a further Backspace leaves the word, so the command still runs but the list
            // is cancelled. Left below follows the same rule.
            if (FTypedText.isEmpty()) {
                run(ecDeleteLastChar);
                FOwner->FormCancel();
            } else {
                SetTypedText(FTypedText.left(FTypedText.size() - 1));
                run(ecDeleteLastChar);
            }
            break;
        case VK_LEFT:
            if (FTypedText.isEmpty()) {
                run(ecLeft);
                FOwner->FormCancel();
            } else {
                SetTypedText(FTypedText.left(FTypedText.size() - 1));
                run(ecLeft);
            }
            break;
        case VK_TAB:
            if (HasOption(scoCompleteWithTab))
                FOwner->Complete(shift, QChar());
            else
                handled = false;
            break;
        // Return is marked as handled even when scoCompleteWithEnter is off, so it then does
        // nothing. Tab without its option goes on to CharacterTyped instead, which passes it to
        // the editor and cancels the list.
        case VK_RETURN:
            if (HasOption(scoCompleteWithEnter))
                FOwner->Complete(shift, QChar());
            break;
        case VK_ESCAPE: FOwner->FormCancel(); break;
        case VK_PRIOR: MoveSelection(-FVisibleLines); break;
        case VK_NEXT: MoveSelection(FVisibleLines); break;
        case VK_HOME: SelectItem(0); break;
        case VK_END: SelectItem(static_cast<int>(FFilteredItems.size()) - 1); break;
        case VK_UP:
            if (shift & ssCtrl)
                SelectItem(0);
            else
                MoveSelection(-1);
            break;
        case VK_DOWN:
            if (shift & ssCtrl)
                SelectItem(static_cast<int>(FFilteredItems.size()) - 1);
            else
                MoveSelection(1);
            break;
        case VK_RIGHT:
            if (editor) {
                const TBufferCoord caret = editor->CaretPos();
                // Caret columns count from 1 in cells, and CellToIndex turns them into a string
                // index. For "print" with the caret at 3 in a line without tabs the character is
                // the "i" at index 2. At or past the line's end a blank stands in, which cancels
                // the list.
                const QString line = editor->Lines().Get(caret.Line - 1);
                const int index = CellToIndex(line, caret.Char - 1);
                const QChar c = index < line.size() ? line.at(index) : QChar(u' ');
                if (c == u'\t' || c == u' ' || InWordBreakSet(c))
                    FOwner->FormCancel();
                else
                    SetTypedText(FTypedText + c);
                // Runs after the character was read, since moving the caret first would make the
                // lookup take the next one.
                run(ecRight);
            }
            break;
        case VK_DELETE: run(ecDeleteChar); break;
        default: handled = false; break;
        }
        // Keys the switch leaves over are treated as typing. One event may carry several
        // characters, so they go through one by one.
        if (!handled)
            for (QChar c : e->text())
                CharacterTyped(c);
        update();
    });
}

// Takes typed text while the list has the keys. Backspace, Return and Escape arrive here as
// control characters and are dropped. Codes 32 to 122 extend the typed text; the rest, such as "{"
// at 123, go straight to the editor and cancel the list.
void TTextBaseCompletionProposalForm::CharacterTyped(QChar c)
{
    const ushort code = c.unicode();
    if (code == 8 || code == 13 || code == 27)
        return;
    if (code >= 32 && code <= 122) {
        // A break character first completes the selected item and is then typed behind it through
        // FormCharTyped. With "pri" typed and "print" selected, "(" leads to "print(" when
        // scoEndCharCompletion is on. A blank is passed as a null character, so it completes like
        // Tab or Return and is not subject to that option.
        if (InWordBreakSet(c))
            FOwner->Complete(0, c == u' ' ? QChar() : c);
        SetTypedText(FTypedText + c);
        FOwner->FormCharTyped(c);
        return;
    }
    if (TCustomTextEdit* editor = Editor())
        editor->DispatchEditorCommand(ecChar, c);
    FOwner->FormCancel();
}

void TTextBaseCompletionProposalForm::mousePressEvent(QMouseEvent* e)
{
    TextEditGuarded("completion click", [&] {
        const QPoint p = e->position().toPoint();
        // A press outside the contents is on the frame. A corner lies beyond two sides at once and
        // sets both edges. The starting point and geometry are kept so that each move is reckoned
        // from them.
        if (FPopupKind == ctCode && FResizeable && !contentsRect().contains(p)) {
            // The frame resizes the list.
            Qt::Edges edges;
            if (p.x() < contentsRect().left())
                edges |= Qt::LeftEdge;
            if (p.x() > contentsRect().right())
                edges |= Qt::RightEdge;
            if (p.y() < contentsRect().top())
                edges |= Qt::TopEdge;
            if (p.y() > contentsRect().bottom())
                edges |= Qt::BottomEdge;
            FResizeEdges = edges;
            FResizeFrom = e->globalPosition();
            FResizeGeometry = geometry();
            return;
        }
        const int item = ItemAtY(p.y());
        if (item >= 0)
            SelectItem(item);
    });
}

void TTextBaseCompletionProposalForm::mouseMoveEvent(QMouseEvent* e)
{
    // A popup is no window the window system resizes: the list follows the
    // drag of its frame itself.
    if (!FResizeEdges)
        return;
    // The distance is taken from the press, not from the last move, so the snapping in resizeEvent
    // does not add up to a drift between pointer and edge.
    const QPoint d = (e->globalPosition() - FResizeFrom).toPoint();
    QRect r = FResizeGeometry;
    // Moving the left or top edge is limited against the opposite one, so that the window stops
    // shrinking instead of being turned inside out.
    if (FResizeEdges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + d.x(), r.right() - minimumWidth()));
    if (FResizeEdges & Qt::RightEdge)
        r.setRight(r.right() + d.x());
    if (FResizeEdges & Qt::TopEdge)
        r.setTop(std::min(r.top() + d.y(), r.bottom() - LineHeight()));
    if (FResizeEdges & Qt::BottomEdge)
        r.setBottom(r.bottom() + d.y());
    setGeometry(r);
}

void TTextBaseCompletionProposalForm::mouseReleaseEvent(QMouseEvent*)
{
    FResizeEdges = {};
}

void TTextBaseCompletionProposalForm::mouseDoubleClickEvent(QMouseEvent* e)
{
    TextEditGuarded("completion double click", [&] {
        const int item = ItemAtY(e->position().toPoint().y());
        // The row is tested before completing: SelectItem ignores a row past the end, and Complete
        // would then insert the item selected before.
        if (FPopupKind != ctCode || item < 0 || item >= FFilteredItems.size())
            return;
        SelectItem(item);
        FOwner->Complete(ShiftStateFromQt(e->modifiers()), QChar());
    });
}

void TTextBaseCompletionProposalForm::wheelEvent(QWheelEvent* e)
{
    e->accept();
    TextEditGuarded("completion wheel", [&] {
        // Qt reports 120 for one notch, and fine wheels or touchpads send smaller parts. They are
        // summed and the remainder is kept: 50, 50 and 50 give 0, 0 and 1 step, with 30 left over.
        FWheelAccumulator += e->angleDelta().y();
        const int steps = FWheelAccumulator / 120;
        FWheelAccumulator -= steps * 120;
        if (steps == 0)
            return;
        int lines = (e->modifiers() & Qt::ControlModifier) ? FVisibleLines : QApplication::wheelScrollLines();
        // A step moves one page at most, whatever the system's scroll setting. The sign is turned
        // because a positive delta means up, towards lower rows.
        lines = std::min(lines, FVisibleLines);
        MoveSelection(-steps * lines);
    });
}

// ---------------------------------------------------------------- showing and hiding

void TTextBaseCompletionProposalForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    TextEditGuarded("completion show", [&] {
        FWasActive = false;
        if (TCustomTextEdit* editor = Editor()) {
            // The editor is remembered apart from FEditor, which may change while the window
            // shows. hideEvent has to undo the changes on the editor that received them.
            FShownFor = editor;
            // The caret keeps showing in the editor while the list has the keys.
            FSavedShowCaretUnfocused = editor->ShowCaretUnfocused();
            editor->SetShowCaretUnfocused(editor->hasFocus());
            // Only the list registers for the editor's keys. FRegistered records it, so that
            // hiding does not unregister a hint that was not registered.
            if (FPopupKind == ctCode) {
                editor->RegisterPopupForm(this);
                FRegistered = true;
            }
        }
        if (FOwner->OnShow)
            FOwner->OnShow(FOwner);
    });
}

void TTextBaseCompletionProposalForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    TextEditGuarded("completion hide", [&] {
        // Takes back what showEvent set, on the editor it was set on. The state is cleared before
        // FormHidden and OnClose run, so a handler that opens the popup again starts fresh.
        if (TCustomTextEdit* editor = FShownFor.data()) {
            if (FRegistered)
                editor->UnregisterPopupForm(this);
            editor->SetShowCaretUnfocused(FSavedShowCaretUnfocused);
        }
        FShownFor = nullptr;
        FRegistered = false;
        FWasActive = false;
        if (FPopupKind == ctCode)
            FOwner->FormHidden();
        if (FOwner->OnClose)
            FOwner->OnClose(FOwner);
    });
}

// Activating the editor's window may already hide the list through changeEvent. The hide() at the
// end then finds it hidden and does nothing, so hideEvent runs once.
void TTextBaseCompletionProposalForm::HideHandingBackKeys()
{
    // A list that goes while it has the keys hands them back to the editor's
    // window first, rather than leaving the system to pick a window.
    TCustomTextEdit* editor = Editor();
    if (FPopupKind == ctCode && (FWasActive || QApplication::activeWindow() == this) && editor &&
        editor->isVisible())
        editor->activateWindow();
    hide();
}

void TTextBaseCompletionProposalForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    TextEditGuarded("completion activation", [&] {
        // Another window taking the activation ends the list.
        if (isActiveWindow()) {
            // The flag tells a list that lost the activation from one that has not had it yet.
            // Without it, a change arriving while the list opens could close it at once.
            FWasActive = true;
        } else if (FWasActive && FPopupKind == ctCode && isVisible()) {
            FWasActive = false;
            hide();
        }
    });
}

// ================================================================ the component

TTextBaseCompletionProposal::TTextBaseCompletionProposal(QObject* owner)
    : QObject(owner), FForm(std::make_unique<TTextBaseCompletionProposalForm>(this))
{
}

TTextBaseCompletionProposal::~TTextBaseCompletionProposal() = default;

void TTextBaseCompletionProposal::SetDefaultType(TextCompletionType value)
{
    FDefaultType = value;
    FForm->SetPopupKind(value);
}

void TTextBaseCompletionProposal::SetOptions(TTextCompletionOptions value)
{
    FOptions = value;
    FForm->Options = value;
}

// The order counts: the filter is reset to the new list before the typed text is applied again,
// because SetTypedText may select a row and SelectItem checks it against the filtered items.
void TTextBaseCompletionProposal::SetItemList(const QStringList& value)
{
    FForm->ItemList() = value;
    FForm->ResetFilteredItems();
    FForm->SetTypedText(FForm->TypedText());
}

void TTextBaseCompletionProposal::SetImages(const TImageList* value)
{
    FForm->Images = value;
}

bool TTextBaseCompletionProposal::Visible() const
{
    return FForm->isVisible();
}

// Works out the size for the current kind and puts the window at the given screen point. The list
// uses the width and line count last stored by FormHidden; the other kinds are measured from their
// items. The filtered list must be up to date, since its rows are counted and measured.
void TTextBaseCompletionProposal::PlaceWindow(int x, int y)
{
    TTextBaseCompletionProposalForm& form = *FForm;
    int w = FWidth;
    int h = 0;
    const int count = static_cast<int>(form.FilteredItems().size());
    if (form.PopupKind() == ctCode) {
        h = form.LineHeight() * FNbLinesInWindow + form.TitleHeight() + 2 * TTextBaseCompletionProposalForm::FrameWidth();
    } else {
        TCompletionMeasureCanvas measure(form.Font());
        TCanvas& canvas = measure.Canvas();
        int widest = 0;
        for (int i = 0; i < count; ++i) {
            const QString& item = form.FilteredItems().at(i);
            int itemWidth = 0;
            if (form.PopupKind() == ctHint) {
                itemWidth = FormattedTextWidth(canvas, item, nullptr, form.Images);
            } else {
                // Wide enough for any one parameter in bold, and for none.
                const QString plain = StripFormatting(item);
                const QString none = HighlightParameter(plain, -1);
                itemWidth = FormattedTextWidth(canvas, none, &form.Columns(), form.Images);
                // Tries the parameters in turn. HighlightParameter returns the unmarked text once
                // k is past the last one, which ends the loop; plain.size() bounds it in any case.
                for (int k = 0; k <= plain.size(); ++k) {
                    const QString bold = HighlightParameter(plain, k);
                    if (bold == none)
                        break;
                    itemWidth = std::max(itemWidth, FormattedTextWidth(canvas, bold, &form.Columns(), form.Images));
                }
                if (OnMeasureItem)
                    OnMeasureItem(this, form.FilteredIndex(i), canvas, itemWidth);
            }
            widest = std::max(widest, itemWidth);
        }
        // Three rows 13 high with a Margin of 2 give 39 + 2 + 4 = 45.
        h = count * form.LineHeight() + 2 + 2 * form.Margin;
        w = widest + 2 * form.Margin + 2;
    }
    // Kept on the screen that holds the point: left of its right edge, and
    // above the point when it would pass the bottom.
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        const int right = desk.x() + desk.width();
        const int bottom = desk.y() + desk.height();
        // On a screen 1920 by 1080 with nothing reserved, a window 260 by 100 asked for at 1800,
        // 1000 ends at x = 1920 - 260 - 5 = 1655 and y = 1000 - 100 - 2 = 898. The max keeps the
        // left and top edges on the screen when the window is larger than the room there.
        if (x + w > right)
            x = std::max(desk.x(), right - w - 5);
        if (y + h > bottom)
            y = std::max(desk.y(), y - h - 2);
    }
    form.setGeometry(x, y, w, h);
}

void TTextBaseCompletionProposal::ShowAt(const QString& text, int x, int y, TextCompletionType kind)
{
    TTextBaseCompletionProposalForm& form = *FForm;
    form.SetPopupKind(kind);
    // The handler is the place to fill the item list and may refuse through FCanExecute. The flag
    // is set again for each call, so one refusal does not last.
    FCanExecute = true;
    QString input = text;
    if (OnExecute)
        OnExecute(kind, this, input, x, y, FCanExecute);
    // With nothing to show, an open parameter list is closed, because the caret has left the place
    // it described. An open code list is left as it is.
    if (!FCanExecute || form.ItemList().isEmpty()) {
        if (form.isVisible() && kind == ctParams)
            form.hide();
        return;
    }
    form.ResetFilteredItems();
    form.FollowEditorWindow();
    // The typed text is applied before the window is placed and shown, so the list opens already
    // filtered. If limiting left no item, the window is not opened.
    if (kind == ctCode) {
        form.SetTypedText(input);
        form.ScrollBar()->show();
        PlaceWindow(x, y);
        if (!form.HasOption(scoLimitToMatchedText)) {
            form.UpdateScrollBar();
            form.SelectItem(form.SelectedItem());
        }
        if (!form.FilteredItems().isEmpty()) {
            // A popup has the keys while it shows: no window to activate.
            form.show();
            form.setFocus(Qt::PopupFocusReason);
        }
        return;
    }
    form.ScrollBar()->hide();
    PlaceWindow(x, y);
    form.show();
    form.update();
}

void TTextBaseCompletionProposal::ActivateFor(TCustomTextEdit*)
{
    // A popup of its own knows no editor to open for.
}

// Tests visibility first, so closing a closed popup does not take the activation away from another
// window.
void TTextBaseCompletionProposal::ClosePopup()
{
    if (FForm->isVisible())
        FForm->HideHandingBackKeys();
}

void TTextBaseCompletionProposal::CancelPopup()
{
    ClosePopup();
    if (OnCancelled)
        OnCancelled(this);
}

// The way out for keys typed into the list. Unlike CancelPopup it also activates the editor's
// window and gives the editor the focus, whether or not the list was visible. OnCancelled comes
// last, when the focus is back.
void TTextBaseCompletionProposal::FormCancel()
{
    FForm->HideHandingBackKeys();
    if (TCustomTextEdit* editor = FForm->Editor()) {
        if (QWidget* host = editor->parentWidget(); host && host->isVisible())
            host->activateWindow();
        editor->activateWindow();
        editor->SetFocus();
    }
    if (OnCancelled)
        OnCancelled(this);
}

void TTextBaseCompletionProposal::Complete(TShiftState, QChar)
{
    // Without an editor of its own there is nothing to complete.
    ClosePopup();
}

void TTextBaseCompletionProposal::FormCharTyped(QChar c)
{
    if (TCustomTextEdit* editor = FForm->Editor())
        editor->DispatchEditorCommand(ecChar, c);
}

// Remembers the size the user dragged the list to, so PlaceWindow opens the next one with the same
// width and number of lines.
void TTextBaseCompletionProposal::FormHidden()
{
    FWidth = FForm->width();
    FNbLinesInWindow = FForm->VisibleLines();
}

// ================================================================ the attached popup

TTextCompletionProposal::TTextCompletionProposal(QObject* owner) : TTextBaseCompletionProposal(owner)
{
    SetTriggerChars(QStringLiteral("."));
    // The leading :: picks the global function, which packs key and shift state into one value
    // that EditorKeyDownHook can compare. The default is Ctrl+Space.
    FShortCut = ::ShortCut(VK_SPACE, ssCtrl);
    SetOptions(TextCompletionDefaultOptions);
}

TTextCompletionProposal::~TTextCompletionProposal()
{
    if (Visible())
        CancelPopup();
    // Detaches the main editor, then the others, so that no editor keeps a hook into this object.
    // DetachEditor removes its entry from FEditors; entries that are null or refused are popped
    // here, so the loop shrinks the list on each turn and ends.
    SetEditor(nullptr);
    while (!FEditors.empty()) {
        TCustomTextEdit* editor = FEditors.back().data();
        if (!editor || !DetachEditor(editor))
            FEditors.pop_back();
    }
}

void TTextCompletionProposal::SetOptions(TTextCompletionOptions value)
{
    TTextBaseCompletionProposal::SetOptions(value);
    // The timer exists exactly while the option is on. EditorKeyPressHook takes a null FTimer to
    // mean that trigger characters open nothing by themselves.
    if (value & CompletionOptionBit(scoUseBuiltInTimer)) {
        if (!FTimer) {
            FTimer = new QTimer(this);
            FTimer->setInterval(FTimerInterval);
            connect(FTimer, &QTimer::timeout, this,
                    [this] { TextEditGuarded("completion timer", [&] { TimerFired(); }); });
        }
    } else if (FTimer) {
        delete FTimer;
        FTimer = nullptr;
    }
}

void TTextCompletionProposal::SetTimerInterval(int value)
{
    FTimerInterval = value;
    if (FTimer)
        FTimer->setInterval(value);
}

void TTextCompletionProposal::StopTimer()
{
    if (FTimer)
        FTimer->stop();
}

// Replaces the main editor: the old one is detached entirely, the new one attached. Other editors
// attached through AttachEditor stay. Setting the same editor again changes nothing.
void TTextCompletionProposal::SetEditor(TCustomTextEdit* value)
{
    if (FEditor.data() == value)
        return;
    if (TCustomTextEdit* old = FEditor.data())
        DetachEditor(old);
    FEditor = value;
    if (value)
        AttachEditor(value);
}

bool TTextCompletionProposal::IsAttached(const TCustomTextEdit* editor) const
{
    return editor && std::any_of(FEditors.begin(), FEditors.end(),
                                 [editor](const QPointer<TCustomTextEdit>& e) { return e.data() == editor; });
}

// Hooks the popup into an editor's key-down, key-press and command handling and watches for its
// destruction. A second call for the same editor is ignored, as double registration would run the
// hooks twice. DetachEditor has to undo each of these steps.
void TTextCompletionProposal::AttachEditor(TCustomTextEdit* editor)
{
    if (!editor || IsAttached(editor))
        return;
    connect(editor, &QObject::destroyed, this, &TTextCompletionProposal::EditorDestroyed);
    FEditors.emplace_back(editor);
    editor->RegisterKeyDownHandler(Method<void(void*, std::uint16_t&, TShiftState)>(
        this, &TTextCompletionProposal::EditorKeyDownHook));
    editor->RegisterKeyPressHandler(Method<void(void*, QChar&)>(this, &TTextCompletionProposal::EditorKeyPressHook));
    editor->AddCommandHook(this);
}

bool TTextCompletionProposal::DetachEditor(TCustomTextEdit* editor)
{
    if (!IsAttached(editor))
        return false;
    // The popup may be showing for this editor. It is cancelled while the form still knows the
    // editor, so that the keys can be handed back, and the pointer is cleared afterwards.
    if (Form()->Editor() == editor) {
        if (Visible())
            CancelPopup();
        Form()->SetEditor(nullptr);
    }
    editor->UnregisterKeyDownHandler(Method<void(void*, std::uint16_t&, TShiftState)>(
        this, &TTextCompletionProposal::EditorKeyDownHook));
    editor->UnregisterKeyPressHandler(
        Method<void(void*, QChar&)>(this, &TTextCompletionProposal::EditorKeyPressHook));
    editor->RemoveCommandHook(this);
    disconnect(editor, &QObject::destroyed, this, &TTextCompletionProposal::EditorDestroyed);
    FEditors.erase(std::remove_if(FEditors.begin(), FEditors.end(),
                                  [editor](const QPointer<TCustomTextEdit>& e) { return e.data() == editor; }),
                   FEditors.end());
    if (FEditor.data() == editor)
        FEditor = nullptr;
    return true;
}

// Handles an editor that announces its end itself. The signal is disconnected first so that
// EditorDestroyed does not run a second time for the same editor.
void TTextCompletionProposal::EditorGoing(TCustomTextEdit* sender)
{
    disconnect(sender, &QObject::destroyed, this, &TTextCompletionProposal::EditorDestroyed);
    EditorDestroyed(sender);
}

void TTextCompletionProposal::EditorDestroyed(QObject* object)
{
    // The editor is going: only our own lists change, nothing of it is called.
    auto gone = [object](const QPointer<TCustomTextEdit>& e) {
        return e.isNull() || static_cast<QObject*>(e.data()) == object;
    };
    FEditors.erase(std::remove_if(FEditors.begin(), FEditors.end(), gone), FEditors.end());
    if (gone(FEditor))
        FEditor = nullptr;
    if (gone(FTimerEditor))
        FTimerEditor = nullptr;
    // Asked before ForgetEditor, which clears the very pointers tested here. The cancel comes
    // after it, so that hiding finds no editor to call.
    const bool forItsEditor = gone(Form()->FEditor) || gone(Form()->FShownFor);
    Form()->ForgetEditor(object);
    if (forItsEditor && Visible())
        CancelPopup();
}

void TTextCompletionProposal::ShowAt(const QString& text, int x, int y, TextCompletionType kind)
{
    TTextBaseCompletionProposal::ShowAt(text, x, y, kind);
    StopTimer();
}

// Opens the popup for an attached editor: it finds the screen position, the characters that end a
// word, the word before the caret and the token before that, and then calls ShowAt. A code list is
// refused in a read-only editor. Hints open at the mouse, the other kinds below the caret's row.
void TTextCompletionProposal::ActivateFor(TCustomTextEdit* editor)
{
    if (!IsAttached(editor))
        return;
    if (DefaultType() == ctCode && editor->ReadOnly())
        return;
    QPoint point;
    if (DefaultType() == ctHint) {
        point = QCursor::pos();
    } else {
        const QPoint caret = editor->DisplayPosToPixels(editor->BufferToDisplayPos(editor->CaretPos()));
        point = editor->mapToGlobal(QPoint(caret.x(), caret.y() + editor->RowHeight()));
    }
    TTextBaseCompletionProposalForm& form = *Form();
    form.SetEditor(editor);
    TCharSet& breaks = form.WordBreakSet();
    // Built anew for each opening, since the highlighter, the options or the editor may have
    // changed since the last one.
    breaks.reset();
    if (form.HasOption(scoConsiderWordBreakChars))
        breaks |= editor->Highlighter() ? editor->Highlighter()->WordBreakChars() : CompletionDefaultWordBreaks();
    for (QChar c : EndOfTokenChr())
        if (c.unicode() < 256)
            breaks.set(c.unicode());

    const TBufferCoord caret = editor->CaretPos();
    const QString line = editor->Lines().Get(caret.Line - 1);
    QString word;
    FPreviousToken.clear();
    if (caret.Char - 1 > CellLength(line)) {
        // Past the line's end: nothing typed of a word.
        FCompletionStart = caret.Char;
    } else {
        // Scans back from the caret to the nearest blank or break. For "foo.bar" with the caret at
        // column 8 and "." as a break, end is 7 and start 4; the word is "bar" and
        // FCompletionStart is 5, counted from 1 in cells. Complete replaces text from that column.
        const int end = CellToIndex(line, caret.Char - 1);
        int start = end;
        while (start > 0 && !CompletionIsBlankOrBreak(line.at(start - 1), form))
            --start;
        word = line.mid(start, end - start);
        FCompletionStart = IndexToCell(line, start) + 1;
        // The token before the caret, or before a word-break character there.
        int last = end - 1;
        // One break character right before the caret is skipped. For "foo." with the caret at
        // column 5, last goes from 3 to 2 and first runs to -1, so the previous token is "foo"
        // while the word is empty. That lets a handler list the members of "foo".
        if (last >= 0 && form.InWordBreakSet(line.at(last)))
            --last;
        int first = last;
        while (first >= 0 && !CompletionIsBlankOrBreak(line.at(first), form))
            --first;
        if (last >= 0)
            FPreviousToken = line.mid(first + 1, last - first);
    }
    ShowAt(word, point.x(), point.y(), DefaultType());
    // The key that opened the list may still bring a key press to the editor, such as the blank of
    // Ctrl+Space. The flag makes EditorKeyPressHook swallow it.
    FSkipNextKey = DefaultType() == ctCode && FCanExecute && Visible();
}

void TTextCompletionProposal::ClosePopup()
{
    StopTimer();
    FSkipNextKey = false;
    TTextBaseCompletionProposal::ClosePopup();
}

void TTextCompletionProposal::FormCancel()
{
    FSkipNextKey = false;
    StopTimer();
    TTextBaseCompletionProposal::FormCancel();
}

// Replaces the word at the caret with the selected item, closes the list and puts the caret behind
// the new text. The change is one undo step, and painting is held back until the caret is placed.
// Without an editor it just closes.
void TTextCompletionProposal::Complete(TShiftState shift, QChar endToken)
{
    TTextBaseCompletionProposalForm& form = *Form();
    TCustomTextEdit* editor = form.Editor();
    if (!editor) {
        ClosePopup();
        return;
    }
    QString value;
    int index = -1;
    TBufferCoord newEnd;
    editor->BeginPaintLock();
    editor->OpenUndoBlock();
    try {
        const TBufferCoord caret = editor->CaretPos();
        const TBufferCoord start = BufferCoord(FCompletionStart, caret.Line);
        // Without an end character the whole word is replaced, up to the end that WordEndOf gives.
        // With one, just the part before the caret is: the character will be typed there, and text
        // behind the caret stays.
        const TBufferCoord end = endToken.isNull() ? editor->WordEndOf(caret) : caret;
        editor->SetSelectionBegin(start);
        editor->SetSelectionEnd(end);
        const QString selected = editor->SelectedText();
        const int shown = form.SelectedItem();
        index = form.FilteredIndex(shown);
        // Starting from the selected text means that no change is the default. It holds when the
        // end character is refused, when no row is valid or when the insert list is too short.
        value = selected;
        const bool endCharRefused = !endToken.isNull() && !form.HasOption(scoEndCharCompletion);
        if (!endCharRefused) {
            if (!form.HasOption(scoUseInsertList)) {
                if (shown >= 0 && shown < form.FilteredItems().size()) {
                    // Formatting commands are for showing, never for the text.
                    const QString& item = form.FilteredItems().at(shown);
                    value = form.HasOption(scoUsePrettyText) ? StripFormatting(item) : item;
                }
            } else {
                // The insert list runs parallel to the full item list, so a filtered row has to be
                // translated first. Unfiltered, row and index are the same.
                const int insertIndex = form.HasOption(scoLimitToMatchedText) ? index : shown;
                if (insertIndex >= 0 && insertIndex < form.InsertList().size())
                    value = form.InsertList().at(insertIndex);
            }
        }
        if (OnCodeCompletion)
            OnCodeCompletion(this, value, shift, index, endToken);
        if (value != selected) {
            editor->SetSelectedText(value);
            newEnd = editor->CaretPos();
        } else {
            newEnd = end;
        }
    } catch (...) {
        // Both locks are released before the exception travels on, or the editor would stay frozen
        // with an open undo block.
        editor->CloseUndoBlock();
        editor->EndPaintLock();
        throw;
    }
    editor->CloseUndoBlock();
    ClosePopup();
    editor->activateWindow();
    editor->SetFocus();
    // The caret is set after the focus has returned and before the paint lock ends, so the
    // selection used for replacing is not left showing. OnAfterCodeCompletion then finds the
    // editor in its final state.
    editor->PlaceCaretCollapsed(newEnd);
    editor->EnsureCursorPosVisible();
    editor->EndPaintLock();
    if (OnAfterCodeCompletion)
        OnAfterCodeCompletion(this, value, shift, index, endToken);
}

void TTextCompletionProposal::FormCharTyped(QChar c)
{
    TCustomTextEdit* editor = Form()->Editor();
    if (!editor)
        return;
    // The character goes into the text first, so that a trigger such as "." is already before the
    // caret when ActivateFor reads the line. This reopens the list right after a completion that
    // ended with a trigger character.
    editor->DispatchEditorCommand(ecChar, c);
    if (TriggerChars().contains(c) && !Visible())
        ActivateFor(editor);
}

void TTextCompletionProposal::EditorKeyDownHook(void* sender, std::uint16_t& key, TShiftState shift)
{
    auto* editor = static_cast<TCustomTextEdit*>(sender);
    if (!editor || key == 0)
        return;
    if (DefaultType() == ctCode && editor->ReadOnly())
        return;
    // Zeroing the key marks it as used. The test for 0 above makes this hook respect the same sign
    // from another handler, so two popups with one shortcut do not both open.
    if (FShortCut != 0 && ::ShortCut(key, shift) == FShortCut) {
        key = 0;
        Form()->SetEditor(editor);
        ActivateFor(editor);
    }
}

void TTextCompletionProposal::EditorKeyPressHook(void* sender, QChar& key)
{
    // Swallows the one press announced by ActivateFor and clears the flag, so the following key is
    // typed normally.
    if (FSkipNextKey) {
        FSkipNextKey = false;
        key = QChar();
        return;
    }
    if (!FTimer)
        return;
    // A trigger character starts the wait and another key ends it, so the popup opens after a
    // pause and not during fluent typing. The form's editor is set now because TimerFired asks the
    // form which editor to open for.
    if (TriggerChars().contains(key)) {
        Form()->SetEditor(static_cast<TCustomTextEdit*>(sender));
        FTimer->start();
    } else {
        FTimer->stop();
    }
}

void TTextCompletionProposal::HookedCommand(TCustomTextEdit* sender, bool afterProcessing, bool&,
                                            TTextEditorCommand& command, QChar& aChar, void*, void*)
{
    // Acts after the command has run, when text and caret are already in their new state.
    if (!afterProcessing)
        return;
    // An open hint ends with the next command. A parameter list is activated again instead, so
    // that OnExecute can follow the caret to another parameter or refuse and close it; focus
    // changes and Escape cancel it. The code list handles its keys in its own window.
    if (Visible()) {
        switch (DisplayType()) {
        case ctHint: CancelPopup(); break;
        case ctParams:
            if (command == ecGainFocus || command == ecLoseFocus ||
                (command == ecChar && aChar == QChar(27)))
                CancelPopup();
            else
                ActivateFor(sender);
            break;
        case ctCode: break;
        }
        return;
    }
    // With nothing open, a command other than typing a trigger character calls off a waiting
    // timer, for instance when the caret is moved away.
    if (!(command == ecChar && TriggerChars().contains(aChar)))
        StopTimer();
}

void TTextCompletionProposal::TimerFired()
{
    // QTimer repeats by default, so it is stopped first to fire once per trigger.
    StopTimer();
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        if (TCustomTextEdit* editor = Form()->Editor())
            ActivateFor(editor);
        // No shortcut key press follows an opening by timer. Leaving the flag set by ActivateFor
        // would swallow the next character the user types.
        FSkipNextKey = false;
    } else if (Visible()) {
        Form()->hide();
    }
}
