// The editor control's shell: construction, the plugin list, the line
// store's notifications, bookmarks, the highlighter's line states, text
// access, settings, key bindings with a layout, status reports, and the Qt
// events of focus, timers and size. Input, commands, caret and selection,
// undo replay, scrolling and painting each have a source of their own.
#include "TextEdit.h"

#include "Cursors.h"
#include "TextCompletion.h"
#include "TextEditHighlighter.h"
#include "TextEditInternal.h"

#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QKeyEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <limits>

// ================================================================ construction

TCustomTextEdit::TCustomTextEdit(QWidget* parent) : QWidget(parent), FLines(new TTextEditStringList)
{
    // Folding: the plugin that keeps the ranges in step with the lines.
    FFoldPlugin = std::make_unique<TTextEditCodeFoldingPlugin>(this);
    // The drawer below is built from FFont, so the name and size are set before it.
    FFont.Name = QStringLiteral("Courier New");
    FFont.Size = 10;
    FDrawer = std::make_unique<TheTextDrawer>(0, FFont);
    FUndoList.OnEntryAdded = [this](TTextEditUndoList*) { UndoListChanged(); };
    FLines->OnLinesInserted = [this](TTextEditStringList*, int index, int count) { LinesInserted(index, count); };
    // The store counts lines from 0, while InvalidateLines and the notifications count from 1,
    // hence index + 1. After a deletion the line now at index follows a different line, so its
    // state is scanned again. When the tail was deleted, index equals the line count and
    // RescanRanges returns at once.
    FLines->OnLinesDeleted = [this](TTextEditStringList*, int index, int count) {
        // The lines below move up: the rest of the window repaints.
        InvalidateLines(index + 1, std::numeric_limits<int>::max());
        if (FHighlighter && FLines->Count() > 0)
            RescanRanges(index);
        if (FWrap)
            FWrap->MapLinesDeleted(index, count);
        NotifyLinesDeleted(index + 1, count);
        // The gutter is not measured here. The flag leaves that to LineStoreChanged, which does it
        // once however many insertions and deletions came before.
        FGutterWidthPending = true;
    };
    FLines->OnBeforeLineReplaced = [this](TTextEditStringList*, int index, int) { FoldLineReplacing(index); };
    FLines->OnLineReplaced = [this](TTextEditStringList*, int index, int count) {
        FoldLineReplaced(index);
        // With word wrap the line's rows may change in number.
        InvalidateLines(index + 1, FWrap ? std::numeric_limits<int>::max() : index + count);
        if (FHighlighter) {
            // The lines whose states changed repaint with it.
            const int last = RescanRanges(index);
            if (last > index)
                RepaintLineRange(index + 1, last + 1);
        }
        if (FWrap)
            FWrap->MapLinesReplaced(index, count);
        GrowMaxScrollWidth(index);
    };
    FLines->OnCleared = [this](TTextEditStringList*) { LinesCleared(); };
    // Storing highlighter states also goes through the store. Without this test a mere rescan
    // would run LineStoreChanged and collapse the user's selection.
    FLines->OnChange = [this](TTextEditStringList*) {
        if (!FScanningRanges)
            LineStoreChanged();
    };
    FWordWrap.OnChange = [this](TTextPersistent*) { WordWrapChanged(); };
    FCodeFolding.OnChange = [this](TTextCodeFoldingChanges change) { CodeFoldingChanged(change); };
    FMarks.OnChange = [this](TTextEditMarkList*) { update(0, 0, FGutterPixels, ClientRect().height()); };
    FGutter.OnChange = [this](TTextPersistent*) { UpdateGutterWidth(); };
    FActiveLine.OnChange = [this](TTextPersistent*) { update(); };
    FBookMarkOptions.OnChange = [this](TTextPersistent*) { update(0, 0, FGutterPixels, ClientRect().height()); };
    FSelectedColor.OnChange = [this](TTextPersistent*) { update(); };
    FRightEdge.OnChange = [this](TTextPersistent*) { update(); };
    FScrollBars.OnChange = [this](TTextPersistent*) { SizeChanged(); };
    FKeystrokes.LoadDefaultKeys();
    FVScroll = new QScrollBar(Qt::Vertical, this);
    FHScroll = new QScrollBar(Qt::Horizontal, this);
    FVScroll->setCursor(Qt::ArrowCursor);
    FHScroll->setCursor(Qt::ArrowCursor);
    connect(FVScroll, &QScrollBar::valueChanged, this, [this] { TextEditGuarded("scroll", [&] { ScrollBarMoved(); }); });
    connect(FHScroll, &QScrollBar::valueChanged, this, [this] { TextEditGuarded("scroll", [&] { ScrollBarMoved(); }); });
    connect(FVScroll, &QScrollBar::actionTriggered, this,
            [this](int action) { TextEditGuarded("scroll", [&] { ScrollBarAction(Qt::Vertical, action); }); });
    connect(FHScroll, &QScrollBar::actionTriggered, this,
            [this](int action) { TextEditGuarded("scroll", [&] { ScrollBarAction(Qt::Horizontal, action); }); });
    connect(FVScroll, &QScrollBar::sliderReleased, this, [this] { TextEditGuarded("scroll", [&] { VScroll(scEndScroll, 0); }); });
    connect(FHScroll, &QScrollBar::sliderReleased, this, [this] { TextEditGuarded("scroll", [&] { HScroll(scEndScroll, 0); }); });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    QWidget::setCursor(ScreenCursor(FCursorId));
    setMouseTracking(true);
    resize(200, 150);
    // A first value only: FontChanged measures the characters and runs UpdateGutterWidth, which
    // replaces it if the painted width differs.
    FGutterPixels = FGutter.Visible() ? FGutter.Width() : 0;
    FontChanged();
    // Records the starting state in FReported before an owner can have set OnStatusChange, so the
    // first report an owner hears holds what changed since then.
    FlushStatus();
    // Popup forms and the hint popup.
    CreateHintPopup();
}

// The order matters: the hooks are told while the editor is still whole, then the fold plugin, the
// highlighter's listener and the plugins go, and the store's callbacks are cleared last. Those
// callbacks capture this and use members that are about to be destroyed.
TCustomTextEdit::~TCustomTextEdit()
{
    if (FCommandHooks) {
        // The loop walks a copy, so a hook that takes itself off the list inside EditorGoing does
        // not upset the iteration.
        const auto hooks = *FCommandHooks;
        for (const auto& hook : hooks)
            hook.first->EditorGoing(this);
    }
    FFoldPlugin.reset();
    FHighlightedFold = nullptr;
    if (FHighlighter)
        FHighlighter->RemoveChangeListener(Method<void(void*)>(this, &TCustomTextEdit::HighlighterListener));
    // Last to first; each plugin takes itself out of the list as it goes.
    while (FPlugins && !FPlugins->empty())
        delete FPlugins->back();
    FPlugins.reset();
    FLines->OnLinesInserted = nullptr;
    FLines->OnLinesDeleted = nullptr;
    FLines->OnLineReplaced = nullptr;
    FLines->OnBeforeLineReplaced = nullptr;
    FLines->OnCleared = nullptr;
    FLines->OnChange = nullptr;
}

// ================================================================ plugins and marks

TTextEditPlugin::TTextEditPlugin(TCustomTextEdit* owner) : FOwner(owner)
{
    // A plugin without an owner joins no list, and its destructor then has nothing to leave. The
    // owner's list is made with its first plugin, so code that walks it has to allow for a null
    // FPlugins.
    if (!FOwner)
        return;
    if (!FOwner->FPlugins)
        FOwner->FPlugins = std::make_unique<std::vector<TTextEditPlugin*>>();
    FOwner->FPlugins->push_back(this);
}

// Taking itself out of the list is part of the contract: the editor's destructor deletes the last
// plugin until the list is empty, and would delete the same pointer again if the entry stayed.
TTextEditPlugin::~TTextEditPlugin()
{
    if (!FOwner || !FOwner->FPlugins)
        return;
    auto& list = *FOwner->FPlugins;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TCustomTextEdit::NotifyLinesInserted(int firstLine, int count)
{
    for (int i = 0; i < FMarks.Count(); ++i) {
        TTextEditMark* mark = FMarks.Items(i);
        if (mark->MarkLine() >= firstLine)
            mark->SetMarkLine(mark->MarkLine() + count);
    }
    if (FFoldPlugin)
        FFoldPlugin->NotifyLinesAdded(firstLine, count);
    ForEachPlugin([&](TTextEditPlugin* plugin) { plugin->NotifyLinesAdded(firstLine, count); });
}

void TCustomTextEdit::NotifyLinesDeleted(int firstLine, int count)
{
    for (int i = 0; i < FMarks.Count(); ++i) {
        TTextEditMark* mark = FMarks.Items(i);
        if (mark->MarkLine() >= firstLine + count)
            mark->SetMarkLine(mark->MarkLine() - count);
        else if (mark->MarkLine() > firstLine)
            mark->SetMarkLine(firstLine);
    }
    if (FFoldPlugin)
        FFoldPlugin->NotifyLinesRemoved(firstLine, count);
    ForEachPlugin([&](TTextEditPlugin* plugin) { plugin->NotifyLinesRemoved(firstLine, count); });
}

void TCustomTextEdit::ForEachPlugin(const std::function<void(TTextEditPlugin*)>& call)
{
    if (!FPlugins)
        return;
    // The order is the list's when the notification began; a plugin may
    // free another while it is told, so each is looked up again before its
    // call.
    const std::vector<TTextEditPlugin*> plugins = *FPlugins;
    // A plugin that is created during the round is not in the copy and hears nothing until the
    // next notification. FPlugins itself is tested again before each lookup, since a call may have
    // changed it.
    for (TTextEditPlugin* plugin : plugins)
        if (FPlugins && std::find(FPlugins->begin(), FPlugins->end(), plugin) != FPlugins->end())
            call(plugin);
}

// ================================================================ line store

void TCustomTextEdit::LinesInserted(int index, int count)
{
    // As with deletion, the lines below shift, so the window repaints from the first inserted line
    // down. The index is 0-based here and turned into a line number for the calls that count from
    // 1.
    InvalidateLines(index + 1, std::numeric_limits<int>::max());
    if (FHighlighter)
        RescanInsertedRanges(index, count);
    if (FWrap)
        FWrap->MapLinesInserted(index, count);
    NotifyLinesInserted(index + 1, count);
    FGutterWidthPending = true;
    GrowMaxScrollWidth(index);
}

// The scroll width only grows here: a long line that is shortened or deleted does not bring it
// down again. The length is that of the expanded line, not the count of stored characters.
void TCustomTextEdit::GrowMaxScrollWidth(int index)
{
    if (!HasOption(eoAutoSizeMaxScrollWidth) || index < 0 || index >= FLines->Count())
        return;
    const int length = FLines->ExpandedLineLength(index);
    if (length > FMaxScrollWidth)
        SetMaxScrollWidth(length);
}

void TCustomTextEdit::LinesCleared()
{
    if (FWrap)
        FWrap->Rebuild();
    // Undo and redo entries describe edits to text that is gone, so neither list may outlive it.
    FUndoList.ClearList();
    FRedoList.ClearList();
    FCaret = FAnchor = FSelEnd = BufferCoord(1, 1);
    FDesiredColumn = 1;
    FTopRow = FLeftColumn = 1;
    FGutterWidthPending = true;
    InvalidateClient();
    // Nothing is reported yet. The flags wait in FStatusChanges until the next FlushStatus that
    // runs without a paint lock.
    FStatusChanges |= scAll;
}

void TCustomTextEdit::LineStoreChanged()
{
    // A change made through the lines from outside the editor's own
    // operations collapses the selection at the caret.
    if (FPaintLock == 0) {
        FAnchor = FSelEnd = ClampPos(FCaret);
        FCaret = FAnchor;
    }
    // Only the line numbers depend on the line count, so without them the pending flag is simply
    // dropped. Passing false keeps the gutter from repainting when its width turns out the same.
    if (FGutterWidthPending) {
        FGutterWidthPending = false;
        if (FGutter.Visible() && FGutter.ShowLineNumbers())
            UpdateGutterWidth(false);
    }
    // Setting the top row to its own value runs the setter's limits again, since a shorter text
    // may no longer reach that far down.
    if (!HasOption(eoScrollPastEof))
        SetTopRow(FTopRow);
    RefreshScrollBars();
    FlushStatus();
}

// ================================================================ bookmarks

TTextEditMark* TCustomTextEdit::Bookmark(int number) const
{
    // A number outside 0 to 9 gives null, just like an empty slot. RemoveBookmark and
    // JumpToBookmark rely on this as their range check.
    return number >= 0 && number <= 9 ? FBookmarks[static_cast<size_t>(number)] : nullptr;
}

void TCustomTextEdit::DoPlaceBookmark(TTextEditMark*& mark)
{
    if (OnPlaceBookmark)
        OnPlaceBookmark(this, mark);
}

void TCustomTextEdit::DoClearBookmark(TTextEditMark*& mark)
{
    if (OnClearBookmark)
        OnClearBookmark(this, mark);
}

void TCustomTextEdit::PlaceBookmark(int number, int aChar, int line)
{
    if (number < 0 || number > 9 || line < 1 || line > std::max(1, FLines->Count()))
        return;
    auto mark = std::make_unique<TTextEditMark>();
    mark->SetMarkLine(line);
    mark->SetMarkChar(aChar);
    mark->SetPictureIndex(number);
    mark->SetBookmarkSlot(number);
    mark->SetShown(true);
    mark->SetBuiltInPicture(FBookMarkOptions.BookmarkImages() == nullptr);
    TTextEditMark* handed = mark.get();
    DoPlaceBookmark(handed);
    // The handler may refuse the mark; it may not swap in one of its own.
    if (handed != mark.get())
        return;
    // This has to come before the slot is filled, because it clears the slot and removes whatever
    // mark it finds there.
    RemoveBookmark(number);
    // The slot holds a plain pointer while FMarks takes ownership below. It is filled before the
    // move, after which mark is empty.
    FBookmarks[static_cast<size_t>(number)] = mark.get();
    // Set after the properties above, so that filling in the mark does not ask for a repaint each
    // time.
    mark->OnChange = [this](TTextEditMark*) { update(0, 0, FGutterPixels, ClientRect().height()); };
    FMarks.Add(std::move(mark));
}

void TCustomTextEdit::RemoveBookmark(int number)
{
    TTextEditMark* mark = Bookmark(number);
    if (!mark)
        return;
    // The handler gets its own copy of the pointer, so nothing it assigns there changes which mark
    // is removed.
    TTextEditMark* handed = mark;
    DoClearBookmark(handed);
    // The slot is emptied before the mark leaves FMarks, so code that runs during the removal
    // cannot reach the mark through Bookmark.
    FBookmarks[static_cast<size_t>(number)] = nullptr;
    FMarks.Remove(mark);
}

void TCustomTextEdit::JumpToBookmark(int number)
{
    TTextEditMark* mark = Bookmark(number);
    if (!mark || mark->MarkLine() > FLines->Count())
        return;
    // FlushStatus keeps silent under the paint lock, so the caret move and the scrolling are not
    // reported step by step.
    BeginPaintLock();
    FCaret = ClampPos(BufferCoord(mark->MarkChar(), mark->MarkLine()));
    FAnchor = FSelEnd = FCaret;
    // The desired column is a display column, so the buffer position is converted first; the two
    // can differ on a line with tabs.
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    CenterCaretLine();
    EnsureCursorPosVisible();
    EndPaintLock();
    InvalidateClient();
}

// The editor does not delete the highlighter, it only listens to it. The listener is taken off
// through the old pointer before that is overwritten. Line states are rescanned for the new
// highlighter first, and folds are looked for last.
void TCustomTextEdit::SetHighlighter(TTextCustomHighlighter* value)
{
    if (value == FHighlighter)
        return;
    // Ranges found with the old highlighter's regions go with it.
    const bool foldsFromHighlighter = FCodeFolding.HighlighterFoldRegions() && FAllFoldRanges.TotalCount() > 0;
    if (foldsFromHighlighter || (FCodeFolding.HighlighterFoldRegions() && value))
        DropFoldRanges();
    if (FHighlighter)
        FHighlighter->RemoveChangeListener(Method<void(void*)>(this, &TCustomTextEdit::HighlighterListener));
    FHighlighter = value;
    if (FHighlighter)
        FHighlighter->AddChangeListener(Method<void(void*)>(this, &TCustomTextEdit::HighlighterListener));
    HighlighterChanged();
    HighlighterAttributesChanged();
    if (FCodeFolding.Enabled() && FCodeFolding.HighlighterFoldRegions())
        RescanFolds();
}

void TCustomTextEdit::HighlighterChanged()
{
    if (FHighlighter)
        ScanAllRanges();
    FontChanged();
    InvalidateClient();
}

// Returns the highlighter's state at the end of a line, which it reaches by resuming from the
// state stored for the line before. That stored state must already be right, so callers scan from
// the top down. FHighlighter is used without a test here; callers make sure it is set. The state
// is opaque and kept as an integer.
std::intptr_t TCustomTextEdit::ScanLineRange(int index)
{
    if (index == 0)
        FHighlighter->ClearRange();
    else
        FHighlighter->RestoreRange(reinterpret_cast<void*>(FLines->LineRange(index - 1)));
    FHighlighter->SetLine(FLines->Get(index), index + 1);
    FHighlighter->SkipToEndOfLine();
    return reinterpret_cast<std::intptr_t>(FHighlighter->CurrentRange());
}

int TCustomTextEdit::RescanRanges(int index)
{
    if (!FHighlighter || index < 0 || index >= FLines->Count())
        return index;
    int i = index;
    InRangeScan([&] {
        for (;; ++i) {
            const std::intptr_t range = ScanLineRange(i);
            // A line's end state follows from its text and the state before it. Once one matches
            // the stored value, the unchanged lines below it would match too, so the scan can
            // stop.
            if (range == FLines->LineRange(i))
                break;
            FLines->SetLineRange(i, range);
            if (i == FLines->Count() - 1)
                break;
        }
    });
    return i;
}

void TCustomTextEdit::InRangeScan(const std::function<void()>& scan)
{
    // Storing a state changes no text: the store's update bracket is held
    // so the editor does not take it for an edit.
    FScanningRanges = true;
    FLines->BeginUpdate();
    try {
        scan();
    } catch (...) {
        // The bracket is closed on failure too, or the store would stay inside an update. The flag
        // is dropped after it, so a change notice sent as the bracket closes still finds it set.
        FLines->EndUpdate();
        FScanningRanges = false;
        throw;
    }
    FLines->EndUpdate();
    FScanningRanges = false;
}

void TCustomTextEdit::ScanAllRanges()
{
    if (!FHighlighter)
        return;
    InRangeScan([&] {
        // No early stop here, unlike RescanRanges: the stored states may come from another
        // highlighter, and a chance match would leave the rest stale. Going upwards in index, each
        // line starts from the state just stored for the one before.
        for (int i = 0; i < FLines->Count(); ++i)
            FLines->SetLineRange(i, ScanLineRange(i));
    });
}

void TCustomTextEdit::RescanInsertedRanges(int index, int count)
{
    // Line by line until the inserted lines are covered; a rescan goes on
    // past them as long as the states it leaves change.
    for (int i = index; i < index + count && i < FLines->Count();)
        i = RescanRanges(i) + 1;
}

// ================================================================ text access

QString TCustomTextEdit::ReadFullText() const
{
    // Collapsed ranges are read expanded; without folding the lines are
    // read where they are.
    if (FCodeFolding.Enabled() || HasCollapsedFolds()) {
        const QStringList lines = ExpandedCopyOfLines();
        // The length is added up first so that the result is allocated once. Each line counts two
        // more for its break, the last one included: "ab" and "c" give 4 + 3 = 7 characters.
        qsizetype size = 0;
        for (const QString& line : lines)
            size += line.size() + 2;
        QString result;
        result.reserve(size);
        for (const QString& line : lines) {
            result += line;
            result += QLatin1String("\r\n");
        }
        return result;
    }
    const int count = FLines->Count();
    qsizetype size = 0;
    for (int i = 0; i < count; ++i)
        size += FLines->Get(i).size() + 2;
    QString result;
    result.reserve(size);
    for (int i = 0; i < count; ++i) {
        result += FLines->Get(i);
        result += QLatin1String("\r\n");
    }
    return result;
}

// The text is replaced through the selection inside one undo block, so the edit goes through the
// usual editing path, unlike ClearContent, which empties the undo lists. The block and the lock
// are also released on an exception; a lock left behind would silence FlushStatus for good.
void TCustomTextEdit::ReplaceAllText(const QString& text)
{
    BeginPaintLock();
    FUndoList.OpenBlock();
    try {
        SelectWholeText();
        SetSelectedText(text);
    } catch (...) {
        FUndoList.CloseBlock();
        EndPaintLock();
        throw;
    }
    FUndoList.CloseBlock();
    EndPaintLock();
}

QString TCustomTextEdit::CaretLineText() const
{
    if (FCaret.Line < 1 || FCaret.Line > FLines->Count())
        return QString();
    return FLines->Get(FCaret.Line - 1);
}

void TCustomTextEdit::SetCaretLineText(const QString& text)
{
    if (FCaret.Line < 1 || FCaret.Line > std::max(1, FLines->Count()))
        return;
    if (FLines->Count() == 0)
        FLines->Add(text);
    else
        FLines->Put(FCaret.Line - 1, text);
    InvalidateClient();
}

void TCustomTextEdit::ClearContent()
{
    BeginPaintLock();
    // The slots point at marks owned by FMarks, so they are emptied before the marks are removed.
    FBookmarks.fill(nullptr);
    FMarks.RemoveAllMarks();
    FLines->Clear();
    FUndoList.ClearList();
    FRedoList.ClearList();
    // With both lists empty, the present state becomes the one undo treats as initial, in step
    // with FModified being reset below.
    FUndoList.MarkInitialState(true);
    FModified = false;
    FCaret = FAnchor = FSelEnd = BufferCoord(1, 1);
    FDesiredColumn = 1;
    FTopRow = FLeftColumn = 1;
    RefreshScrollBars();
    InvalidateClient();
    FStatusChanges |= scAll;
    EndPaintLock();
}

TBufferCoord TCustomTextEdit::CharIndexToCaretPos(int index) const
{
    const int count = FLines->Count();
    if (count == 0 || index <= 0)
        return BufferCoord(1, 1);
    // Every line but the last is followed by its break of two characters;
    // an index inside a break stands past the line's end.
    qsizetype offset = 0;
    for (int i = 0; i < count; ++i) {
        const QString line = FLines->Get(i);
        const qsizetype length = line.size();
        const qsizetype room = i + 1 < count ? length + 2 : length;
        if (index < offset + room) {
            const qsizetype at = index - offset;
            if (at <= length)
                return BufferCoord(IndexToCell(line, static_cast<int>(at)) + 1, i + 1);
            return BufferCoord(CellLength(line) + static_cast<int>(at - length) + 1, i + 1);
        }
        offset += length + 2;
    }
    // At or past the end of the text: the line after the last one, which the
    // caret setter turns into the start of the last line.
    return BufferCoord(1, count + 1);
}

void TCustomTextEdit::PlaceCaretAtCharIndex(int index)
{
    PlaceCaretCollapsed(CharIndexToCaretPos(index));
}

// ================================================================ font and sizes

void TCustomTextEdit::SetFont(const TFont& value)
{
    // The drawer lays every character in its cell, so a proportional font
    // is drawn as a fixed-pitch one of its name, size, style and colour.
    FFont = value;
    FontChanged();
}

void TCustomTextEdit::FontChanged()
{
    // The drawer must have the font before its cell is measured. Both sizes are kept at 1 or more
    // because they are used as divisors and steps. SizeChanged is called even though
    // UpdateGutterWidth may have done so, since a font can change the row height and leave the
    // gutter width alone.
    FDrawer->SetBaseFont(FFont);
    FCharWidth = std::max(1, FDrawer->CellWidth());
    FTextHeight = std::max(1, FDrawer->CellHeight());
    UpdateGutterWidth();
    SizeChanged();
}

int TCustomTextEdit::MeasureGutterCharWidth()
{
    if (!FGutter.UseFontStyle())
        return FCharWidth;
    const TFont& font = FGutter.Font();
    // The gutter's drawer is made on first use and kept, and gets a new font only when something
    // compared here differs. The colour is left out, as it has no effect on the width.
    const bool same = FGutterDrawer && FGutterDrawerFont.Name == font.Name && FGutterDrawerFont.Size == font.Size
        && FGutterDrawerFont.Bold == font.Bold && FGutterDrawerFont.Italic == font.Italic
        && FGutterDrawerFont.Underline == font.Underline && FGutterDrawerFont.StrikeOut == font.StrikeOut;
    if (!FGutterDrawer)
        FGutterDrawer = std::make_unique<TheTextDrawer>(FDrawer->MeasureStyle(), font);
    else if (!same)
        FGutterDrawer->SetBaseFont(font);
    FGutterDrawerFont = font;
    return std::max(1, FGutterDrawer->CellWidth());
}

void TCustomTextEdit::UpdateGutterWidth(bool repaintGutter)
{
    // The right margin keeps room for the fold bar (12 pixels) and the bar
    // of modified lines (5): it is raised to that, never lowered, also when
    // a later change of the gutter asks for less. The change comes back here.
    const int wanted = (FCodeFolding.Enabled() ? 12 : 0) + (FGutter.ShowLineModified() ? 5 : 0);
    if (FGutter.RightOffset() < wanted) {
        FGutter.SetRightOffset(wanted);
        return;
    }
    int width = 0;
    if (FGutter.Visible()) {
        // Only the numbers take the digit width.
        if (FGutter.ShowLineNumbers()) {
            FGutter.FitDigitCount(FLines->Count());
            FGutterCharWidth = MeasureGutterCharWidth();
        }
        width = FGutter.PaintedWidth(FGutterCharWidth);
    }
    // A different width moves the text area, so the columns are counted again and the whole client
    // area repaints. With the same width the gutter alone repaints, if the caller asked for it.
    if (width != FGutterPixels) {
        FGutterPixels = std::max(0, width);
        SizeChanged();
        InvalidateClient();
    } else if (repaintGutter) {
        RepaintGutter();
    }
}

void TCustomTextEdit::SizeChanged()
{
    const TScrollStyle style = FScrollBars.ScrollBars();
    const bool vertical = style == ssVertical || style == ssBoth;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    FVScroll->setVisible(vertical);
    FHScroll->setVisible(horizontal);
    const int vw = vertical ? FVScroll->sizeHint().width() : 0;
    const int hh = horizontal ? FHScroll->sizeHint().height() : 0;
    const int clientW = width() - vw;
    const int clientH = height() - hh;
    // Only whole columns count. A client width of 183, a gutter of 30 and characters 8 wide give
    // (183 - 30 - 2) / 8 = 18. In a window narrower than its gutter the result is 0, never
    // negative.
    FColumnsInWindow = std::max(clientW - FGutterPixels - 2, 0) / std::max(1, FCharWidth);
    FRowsInWindow = std::max(0, clientH) / RowHeight();
    FVScroll->setGeometry(width() - vw, 0, vw, clientH);
    FHScroll->setGeometry(0, height() - hh, clientW, hh);
    // Word wrap is told once the new column count is set and before the scroll bars are refreshed,
    // as wrapping again can change the number of rows they cover.
    if (FWrap)
        FWrap->WidthMayHaveChanged();
    RefreshScrollBars();
    InvalidateClient();
}

// ================================================================ status

void TCustomTextEdit::ReportStatusChange(TTextStatusChanges changes)
{
    // Setters may pass 0: FlushStatus compares the current state with the last report and finds
    // the change itself.
    FStatusChanges |= changes;
    FlushStatus();
}

void TCustomTextEdit::FlushStatus()
{
    // Nothing is lost under the lock. The flags stay in FStatusChanges and the differences remain
    // against FReported, so the first call after the lock is released reports them together.
    if (FPaintLock > 0)
        return;
    // Whatever moved since the last report, however it was changed.
    TStatusState now;
    now.Caret = FCaret;
    now.Anchor = FAnchor;
    now.SelEnd = FSelEnd;
    now.TopRow = FTopRow;
    now.LeftColumn = FLeftColumn;
    now.InsertMode = FInsertMode;
    now.Modified = FModified;
    now.ReadOnly = FReadOnly;
    now.Mode = FSelectionMode;
    TTextStatusChanges changes = FStatusChanges;
    if (now.Caret.Char != FReported.Caret.Char)
        changes |= scCaretX;
    if (now.Caret.Line != FReported.Caret.Line)
        changes |= scCaretY;
    if (now.TopRow != FReported.TopRow)
        changes |= scTopLine;
    if (now.LeftColumn != FReported.LeftColumn)
        changes |= scLeftChar;
    if (now.InsertMode != FReported.InsertMode)
        changes |= scInsertMode;
    if (now.Modified != FReported.Modified)
        changes |= scModified;
    if (now.ReadOnly != FReported.ReadOnly)
        changes |= scReadOnly;
    if (!(now.Anchor == FReported.Anchor) || !(now.SelEnd == FReported.SelEnd) || now.Mode != FReported.Mode)
        changes |= scSelection;
    // The state is stored and the flags cleared before the handler is called. A handler that
    // changes the editor and lands here again then reports just its own change instead of
    // repeating this one.
    FReported = now;
    FStatusChanges = 0;
    // The input method shows its candidates where it was last told the
    // caret is: told of every move, by edits too, once they are done.
    if ((changes & (scCaretX | scCaretY | scTopLine | scLeftChar)) && hasFocus() && QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    if (changes != 0)
        DoStatusChange(changes);
}

void TCustomTextEdit::DoStatusChange(TTextStatusChanges changes)
{
    if (OnStatusChange)
        OnStatusChange(this, changes);
}

void TCustomTextEdit::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    ReportStatusChange(0);
}

// ================================================================ key bindings with a layout

namespace {

struct TBindingLine {
    TTextEditorCommand Command;
    TShortCut First;
    TShortCut Second;
};

bool SameBinding(const TTextEditKeyStroke& a, const TTextEditKeyStroke& b)
{
    return a.GetShortCut() == b.GetShortCut() && a.GetShortCut2() == b.GetShortCut2() && a.Command() == b.Command();
}

// Compares regardless of position, so a binding that merely moved within the list counts as
// present.
bool HasMatch(const TTextEditKeyStrokes& list, const TTextEditKeyStroke& k)
{
    for (int i = 0; i < list.Count(); ++i)
        if (SameBinding(*list.Items(i), k))
            return true;
    return false;
}

void WriteBinding(QTextStream& out, const TTextEditKeyStroke& k)
{
    out << "  " << CommandToText(k.Command()) << ' ' << k.GetShortCut() << ' ' << k.GetShortCut2() << '\n';
}

// Reads three fields: a command and two shortcuts as decimal numbers up to 65535. The command may
// be a known name or, failing that, a number in the same range. Both flags start out false, so a
// line with any other number of fields ends in the exception as well.
TBindingLine ParseBinding(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok1 = false, ok2 = false;
    TBindingLine b{ecNone, 0, 0};
    if (parts.size() == 3) {
        const uint first = parts[1].toUInt(&ok1);
        const uint second = parts[2].toUInt(&ok2);
        ok1 = ok1 && first <= 0xFFFF;
        ok2 = ok2 && second <= 0xFFFF;
        b.First = static_cast<TShortCut>(first);
        b.Second = static_cast<TShortCut>(second);
        if (!CommandFromIdent(parts[0], b.Command)) {
            bool ok = false;
            const int number = parts[0].toInt(&ok);
            ok1 = ok1 && ok && number >= 0 && number <= 0xFFFF;
            b.Command = static_cast<TTextEditorCommand>(number);
        }
    }
    if (!ok1 || !ok2)
        throw ETextKeyError(QStringLiteral("Malformed key binding: \"%1\"").arg(line));
    return b;
}

}  // namespace

void TCustomTextEdit::WriteKeystrokes(QTextStream& out) const
{
    // The layout stores the difference from the default keys: bindings the defaults lack, then
    // defaults that are no longer bound. ReadKeystrokes applies these to the list as it stands, so
    // it gives the same bindings back when that list holds the defaults, as the constructor leaves
    // it.
    TTextEditKeyStrokes defaults;
    defaults.LoadDefaultKeys();
    // Same bindings in the same order store nothing.
    bool same = defaults.Count() == FKeystrokes.Count();
    for (int i = 0; same && i < defaults.Count(); ++i)
        same = SameBinding(*defaults.Items(i), *FKeystrokes.Items(i));
    if (same)
        return;
    out << "AddedKeystrokes\n";
    for (int i = 0; i < FKeystrokes.Count(); ++i)
        if (!HasMatch(defaults, *FKeystrokes.Items(i)))
            WriteBinding(out, *FKeystrokes.Items(i));
    out << "end\nRemovedKeystrokes\n";
    for (int i = 0; i < defaults.Count(); ++i)
        if (!HasMatch(FKeystrokes, *defaults.Items(i)))
            WriteBinding(out, *defaults.Items(i));
    out << "end\n";
}

void TCustomTextEdit::ReadKeystrokes(QTextStream& in)
{
    // Both lists are read in full before FKeystrokes is touched, so a malformed text throws and
    // leaves the present bindings as they were.
    std::vector<TBindingLine> added;
    std::vector<TBindingLine> removed;
    std::vector<TBindingLine>* section = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Headings are recognised only outside a list and "end" only inside one. A heading that
        // turns up inside a list is therefore parsed as a binding and rejected.
        if (!section && line == QLatin1String("AddedKeystrokes"))
            section = &added;
        else if (!section && line == QLatin1String("RemovedKeystrokes"))
            section = &removed;
        else if (section && line == QLatin1String("end"))
            section = nullptr;
        else if (section)
            section->push_back(ParseBinding(line));
        else
            throw ETextKeyError(QStringLiteral("Malformed key bindings: \"%1\"").arg(line));
    }
    if (section)
        throw ETextKeyError(QStringLiteral("Key bindings end inside a list"));
    for (const TBindingLine& b : added) {
        TTextEditKeyStroke* k = FKeystrokes.Add();
        k->SetCommand(b.Command);
        ShortCutToKey(b.First, k->Key, k->Shift);
        ShortCutToKey(b.Second, k->SecondKey, k->SecondShift);
    }
    for (const TBindingLine& b : removed) {
        const int i = FKeystrokes.FindShortCuts(b.First, b.Second);
        // The lookup goes by the keys alone. The command is compared as well, so that a different
        // command bound to the same keys is not deleted.
        if (i >= 0 && FKeystrokes.Items(i)->Command() == b.Command)
            FKeystrokes.Delete(i);
    }
}

QString TCustomTextEdit::UnicodeFontName() const
{
    return FDrawer->UseSecondFont() ? FDrawer->SecondFontName() : QString();
}

void TCustomTextEdit::SetUnicodeFontName(const QString& value)
{
    if (value == UnicodeFontName())
        return;
    FDrawer->SetSecondFontName(value);
    InvalidateClient();
}

// ================================================================ settings

void TCustomTextEdit::SetOptions(TTextEditorOptions value)
{
    // Keeps the low 28 bits. This is done before the comparison, so stray high bits alone do not
    // count as a change.
    value &= 0x0FFFFFFF;
    if (value == FOptions)
        return;
    // Positions are clamped under the old options first.
    if (!HasOption(eoScrollPastEol))
        SetLeftColumn(FLeftColumn);
    if (!HasOption(eoScrollPastEof))
        SetTopRow(FTopRow);
    const TTextEditorOptions scrolling = OptionBit(eoDisableScrollArrows) | OptionBit(eoHideShowScrollbars) |
                                         OptionBit(eoScrollPastEof) | OptionBit(eoScrollPastEol);
    // The exclusive or leaves the bits that differ between old and new, so the test picks up an
    // option being switched on as well as off. It has to be worked out before FOptions is
    // overwritten.
    const bool scrollChanged = ((value ^ FOptions) & scrolling) != 0;
    const bool dropChanged = ((value ^ FOptions) & OptionBit(eoDropFiles)) != 0;
    const bool caretChanged = ((value ^ FOptions) & OptionBit(eoNoCaret)) != 0;
    FOptions = value;
    // The caret and both selection ends are clamped again now that the new options are in force,
    // as a position allowed before may not be allowed any more.
    FCaret = ClampPos(FCaret);
    FAnchor = ClampPos(FAnchor);
    FSelEnd = ClampPos(FSelEnd);
    if (dropChanged)
        setAcceptDrops(true);
    if (scrollChanged)
        RefreshScrollBars();
    // RestartCaretBlink reads eoNoCaret from FOptions, so it has to run after the assignment.
    if (caretChanged)
        RestartCaretBlink();
    InvalidateClient();
    ReportStatusChange(0);
}

void TCustomTextEdit::SetInsertMode(bool value)
{
    if (FInsertMode == value)
        return;
    FInsertMode = value;
    InvalidateClient();
    ReportStatusChange(0);
}

void TCustomTextEdit::SetTabWidth(int value)
{
    // Clamped before the comparison, so asking for 300 when the width is already 256 changes
    // nothing.
    value = MinMax(value, 1, 256);
    if (value == FTabWidth)
        return;
    FTabWidth = value;
    // The store keeps a tab width of its own, and the two must agree for expanded line lengths to
    // match what is drawn.
    FLines->SetTabWidth(value);
    InvalidateClient();
}

void TCustomTextEdit::SetHideSelection(bool value)
{
    FHideSelection = value;
    InvalidateClient();
}

void TCustomTextEdit::SetLineSpacing(int value)
{
    FLineSpacing = value;
    // The spacing goes into the row height, so the number of rows in the window has to be worked
    // out again, not just repainted.
    SizeChanged();
}

void TCustomTextEdit::SetLineSpacingRule(TLineSpacingRule value)
{
    FLineSpacingRule = value;
    SizeChanged();
}

void TCustomTextEdit::SetColor(TColor value)
{
    FColor = value;
    InvalidateClient();
}

void TCustomTextEdit::SetInsertCaret(TTextEditCaretType value)
{
    FInsertCaret = value;
    InvalidateClient();
}

void TCustomTextEdit::SetOverwriteCaret(TTextEditCaretType value)
{
    FOverwriteCaret = value;
    InvalidateClient();
}

void TCustomTextEdit::SetMaxScrollWidth(int value)
{
    // The upper limit is one below the largest int, so a column one past the width still fits.
    FMaxScrollWidth = MinMax(value, 1, 2147483646);
    RefreshScrollBars();
}

void TCustomTextEdit::SetMaxUndo(int value)
{
    if (value < 0)
        return;
    FUndoList.SetEntryLimit(value);
    FRedoList.SetEntryLimit(value);
}

// ================================================================ transient paint, replace, cursor

void TCustomTextEdit::PaintTransient(TTransientType type, bool lock)
{
    // Nested locked calls fire once on the way in and once on the way out. Two locked "before"
    // calls take the count 0 to 1, which fires, and 1 to 2, which does not. Two locked "after"
    // calls take it 2 to 1 in silence and 1 to 0, which fires. Calls without the lock fire only
    // while the count is 0.
    bool fire = FTransientLock == 0;
    if (lock) {
        if (type == ttBefore) {
            fire = FTransientLock++ == 0;
        } else {
            FTransientLock = std::max(0, FTransientLock - 1);
            fire = FTransientLock == 0;
        }
    }
    if (fire && OnPaintTransient)
        OnPaintTransient(this, nullptr, type);
}

TTextReplaceAction TCustomTextEdit::DoReplaceText(const QString& search, const QString& replace, int line, int column)
{
    // Without a handler the answer is to cancel, so nothing is replaced unasked.
    TTextReplaceAction action = raCancel;
    if (OnReplaceText)
        OnReplaceText(this, search, replace, line, column, action);
    return action;
}

bool TCustomTextEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Only keys the editor binds (and typing) are taken from the
        // application's shortcuts, so the global hot keys still fire.
        auto* k = static_cast<QKeyEvent*>(e);
        const std::uint16_t key = VirtualKeyFromQt(k->key(), k->modifiers());
        const TShiftState shift = ShiftStateFromQt(k->modifiers());
        const bool bound = key != 0 && FKeystrokes.FindSingleKey(key, shift) >= 0;
        // Control characters such as Tab and Return lie below 32 and do not count as typing, so
        // they are claimed only when bound. Accepting the event makes Qt deliver the key as an
        // ordinary key press instead of firing a shortcut.
        const bool typing = !k->text().isEmpty() && k->text()[0].unicode() >= 32 &&
                            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (bound || typing) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    return QWidget::event(e);
}

bool TCustomTextEdit::focusNextPrevChild(bool next)
{
    // When this returns false, Qt passes Tab on to the key press handler instead of moving the
    // focus.
    if (FWantTabs)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void TCustomTextEdit::focusInEvent(QFocusEvent* e)
{
    // The command hooks (the completion popups) hear the focus come and go.
    DispatchEditorCommand(ecGainFocus, QChar(), nullptr);
    QWidget::focusInEvent(e);
    FCaretShown = true;
    RestartCaretBlink();
    InvalidateClient();
}

void TCustomTextEdit::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Key presses collected so far are dropped, so they cannot combine with a key typed after the
    // focus returns.
    FKeyPresses.Clear();
    DispatchEditorCommand(ecLoseFocus, QChar(), nullptr);
    if (FBlinkTimer) {
        killTimer(FBlinkTimer);
        FBlinkTimer = 0;
    }
    InvalidateClient();
}

void TCustomTextEdit::RestartCaretBlink()
{
    // The caret starts out visible, so a restart never begins in the dark half of a blink.
    FCaretShown = true;
    if (FBlinkTimer) {
        killTimer(FBlinkTimer);
        FBlinkTimer = 0;
    }
    // A caret that is not drawn does not blink: each blink would repaint its
    // row for nothing.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0 && !HasOption(eoNoCaret))
        FBlinkTimer = startTimer(flash / 2);
}

void TCustomTextEdit::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == FBlinkTimer) {
        FCaretShown = !FCaretShown;
        // Only the caret's rectangle repaints, which keeps a blink cheap. Timers with another id
        // go on to QWidget.
        update(CaretUpdateRect());
        return;
    }
    QWidget::timerEvent(e);
}

void TCustomTextEdit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Qt has already stored the new size when this event arrives, so SizeChanged can read width()
    // and height() directly.
    SizeChanged();
}
