// The editor control's commands: the dispatch with its events and hooks, the
// table from command number to handler, and the editing commands.
#include "TextEdit.h"

#include "TextEditInternal.h"

#include <algorithm>
#include <initializer_list>

// A registration is the pair of hook and handlerData: the same hook may be added again with other
// data and is then called once for each pair. A null hook or a pair already on the list is
// ignored.
void TCustomTextEdit::AddCommandHook(ITextEditCommandHook* hook, void* handlerData)
{
    if (!hook || FindCommandHook(hook, handlerData) >= 0)
        return;
    // The list is created with the first hook, so the other hook methods must test the pointer
    // before they use it.
    if (!FCommandHooks)
        FCommandHooks = std::make_unique<std::vector<std::pair<ITextEditCommandHook*, void*>>>();
    FCommandHooks->emplace_back(hook, handlerData);
}

// Erasing keeps the order of the remaining hooks, which is the order they are called in. A pair
// that was not registered is ignored.
void TCustomTextEdit::RemoveCommandHook(ITextEditCommandHook* hook, void* handlerData)
{
    const int i = FindCommandHook(hook, handlerData);
    // An index of zero or more also proves that the list exists, since FindCommandHook answers -1
    // without one.
    if (i >= 0)
        FCommandHooks->erase(FCommandHooks->begin() + i);
}

// The search compares both halves of the pair. AddCommandHook refuses duplicates, so at most one
// entry can match and the direction of the search does not affect the result.
int TCustomTextEdit::FindCommandHook(ITextEditCommandHook* hook, void* handlerData) const
{
    if (!hook || !FCommandHooks)
        return -1;
    for (int i = static_cast<int>(FCommandHooks->size()) - 1; i >= 0; --i) {
        const auto& entry = (*FCommandHooks)[static_cast<size_t>(i)];
        if (entry.first == hook && entry.second == handlerData)
            return i;
    }
    return -1;
}

// Hooks are called in the order of registration, and all of them share one handled flag. If it is
// set after the last call, the caller's command becomes ecNone, which makes DispatchEditorCommand
// skip its remaining steps for that command. A hook that an earlier one unregisters in the same
// round is still called from the copy, so it has to stay alive until the round is over.
void TCustomTextEdit::NotifyCommandHooks(bool afterProcessing, TTextEditorCommand& command, QChar& aChar, void* data)
{
    if (!FCommandHooks)
        return;
    // Every hook hears the command, whatever an earlier one decided. A
    // copy, so that a hook may remove itself.
    const auto hooks = *FCommandHooks;
    bool handled = false;
    for (const auto& [hook, handlerData] : hooks)
        hook->HookedCommand(this, afterProcessing, handled, command, aChar, data, handlerData);
    if (handled)
        command = ecNone;
}

// The text travels as a pointer to the caller's string, so it is good for the duration of this
// call and no longer. Commands other than ecImeStr get null data; ecGotoXY sent this way does
// nothing, because CmdGotoXY returns without a position.
void TCustomTextEdit::DispatchEditorCommand(TTextEditorCommand command, QChar aChar, const QString& text)
{
    DispatchEditorCommand(command, aChar, command == ecImeStr ? const_cast<QString*>(&text) : nullptr);
}

// The order is event, hooks before, the command itself, hooks after, and OnCommandProcessed.
// Numbers from ecUserFirst on go to their own event and are not run by the editor. The command is
// tested again before each step because NotifyCommandHooks can turn it into ecNone;
// OnCommandProcessed is sent even then, with the command as it stands at that point.
void TCustomTextEdit::DispatchEditorCommand(TTextEditorCommand command, QChar aChar, void* data)
{
    if (command >= ecUserFirst) {
        if (OnProcessUserCommand)
            OnProcessUserCommand(this, command, aChar, data);
    } else if (OnProcessCommand) {
        OnProcessCommand(this, command, aChar, data);
    }
    if (command != ecNone)
        NotifyCommandHooks(false, command, aChar, data);
    if (command != ecNone && command < ecUserFirst)
        RunEditorCommand(command, aChar, data);
    if (command != ecNone)
        NotifyCommandHooks(true, command, aChar, data);
    if (OnCommandProcessed)
        OnCommandProcessed(this, command, aChar, data);
}

// Replaces the selection or the overwritten cells and inserts the text in one undo block, so a
// single undo takes back both. A selection wins over overwrite mode: its text goes, and no further
// cells are overwritten.
void TCustomTextEdit::InsertTyped(const QString& text, bool overwrite)
{
    BeginPaintLock();
    FUndoList.OpenBlock();
    if (SelectionAvailable()) {
        DeleteSelectionRecorded();
    } else if (overwrite && FCaret.Line <= FLines->Count()) {
        // The cells under the new text go; a wide character only partly
        // covered stays whole after the text.
        const QString line = FLines->Get(FCaret.Line - 1);
        const int cells = CellLength(line);
        // Example: two cells of text typed at cell 3 of a ten-cell line give endCell 4, and cells
        // 3 and 4 are deleted. If cell 5 is the second half of a wide character starting at 4,
        // endCell drops to 3.
        if (FCaret.Char <= cells) {
            int endCell = std::min(cells, FCaret.Char - 1 + CellLength(text));
            if (endCell < cells && IsTrailCell(line, endCell + 1))
                --endCell;
            // endCell falls below the caret when one cell of text meets a wide character: at cell
            // 3 it goes from 3 to 2, and nothing is deleted.
            if (endCell >= FCaret.Char)
                DeleteRecorded(FCaret, BufferCoord(endCell + 1, FCaret.Line), urQuietDeleteForward);
        }
    }
    FCaret = InsertRecorded(FCaret, text, urInsert);
    FAnchor = FSelEnd = FCaret;
    FUndoList.CloseBlock();
    // The remembered column is what later vertical moves aim for, so it is taken from the caret's
    // final place.
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EnsureCursorPosVisible();
    EndPaintLock();
}

void TCustomTextEdit::RunEditorCommand(TTextEditorCommand command, QChar aChar, void* data)
{
    // While the caret's line heads a collapsed range, nothing edits it.
    const bool editing = (command >= ecDeleteLastChar && command <= 600) || command == ecTab ||
                         command == ecShiftTab || command == ecString || command == ecAutoCompletion;
    // The command is dropped silently here; the hooks and OnCommandProcessed still hear of it,
    // since DispatchEditorCommand goes on after the return.
    if (editing && FCodeFolding.Enabled() && CaretOnCollapsedFold())
        return;
    // With eoTrimTrailingSpaces the lines an edit wrote lose their trailing
    // blanks, in the edit's own undo step; the caret may stay beyond them.
    const bool trim = !FReadOnly && HasOption(eoTrimTrailingSpaces) &&
                      (editing || command == ecPaste || command == ecBlockIndent || command == ecBlockUnindent ||
                       (command >= ecUpperCase && command <= ecToggleCaseBlock)) &&
                      command != ecUndo && command != ecRedo && command != ecClearAll;
    const int startLine = FCaret.Line;
    // Backspace inside a line: trimming may take tabs from behind the caret;
    // the caret then keeps its screen column rather than its cell.
    const bool backspaceInLine = trim && command == ecDeleteLastChar && !SelectionAvailable() &&
                                 FCaret.Char > 1 && FCaret.Line <= FLines->Count() &&
                                 FCaret.Char <= LineCells(FCaret.Line) + 1;
    // Repainting, scroll bars and the status report happen once, at the end.
    BeginPaintLock();
    // The handlers open blocks of their own inside this one, so it has to stay open until the
    // trimming below is recorded too.
    if (trim)
        FUndoList.OpenBlock();
    // Edits that change the text at the caret are bracketed for overlays;
    // Backspace as one locked pair, its ttAfter sent also when it fails.
    const bool transient = !FReadOnly &&
                           ((command >= ecDeleteLastChar && command <= ecDeleteLine) || command == ecChar) &&
                           !(command == ecChar && (aChar.unicode() < 32 || aChar.unicode() == 127));
    const bool lockedTransient = transient && command == ecDeleteLastChar;
    // True while a ttAfter is still owed. It is set after ttBefore has returned and cleared before
    // ttAfter is sent, so an exception from either call does not lead to an unmatched or a second
    // ttAfter in the catch branch.
    bool transientOpen = false;
    try {
        if (transient) {
            PaintTransient(ttBefore, lockedTransient);
            transientOpen = true;
        }
        ExecuteCommand(command, aChar, data);
        if (trim) {
            const bool keepScreenColumn = backspaceInLine && FCaret.Line == startLine &&
                                          FLines->Get(startLine - 1).contains(QLatin1Char('\t'));
            // The column has to be read between the command and the trimming, as afterwards the
            // tabs that produced it may be gone.
            const int screenColumn = keepScreenColumn ? BufferToDisplayPos(FCaret).Column : 0;
            TrimTrailingBlanksRecorded(startLine);
            if (FCaret.Line != startLine)
                TrimTrailingBlanksRecorded(FCaret.Line);
            if (keepScreenColumn) {
                // Example with a tab width of 8: Backspace after a tab and an x leaves the caret
                // at column 9. Trimming then takes the tab and empties the line, and the shift
                // carries the caret to character 9, which is column 9 again.
                const int shift = screenColumn - BufferToDisplayPos(FCaret).Column;
                if (shift != 0) {
                    // Past the line's end whatever eoScrollPastEol says.
                    const TTextEditorOptions options = FOptions;
                    FOptions |= OptionBit(eoScrollPastEol);
                    SetCaretPos(BufferCoord(std::max(1, FCaret.Char + shift), FCaret.Line));
                    // The option was switched on for the one SetCaretPos call, so the saved set
                    // goes back at once.
                    FOptions = options;
                    FAnchor = FSelEnd = FCaret;
                    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
                }
            }
        }
        if (transientOpen) {
            transientOpen = false;
            PaintTransient(ttAfter, lockedTransient);
        }
    } catch (...) {
        // Whatever was opened before the try is closed here before the exception travels on;
        // otherwise the editor would stay locked for painting and later edits would join this undo
        // block.
        if (trim)
            FUndoList.CloseBlock();
        EndPaintLock();
        // The locked pair is completed after the paint lock is released. Other bracketed edits
        // send no ttAfter once they have failed.
        if (transientOpen && lockedTransient)
            PaintTransient(ttAfter, true);
        throw;
    }
    if (trim)
        FUndoList.CloseBlock();
    EndPaintLock();
}

// A line number outside the text is ignored, so RunEditorCommand may pass the caret's line
// unchecked, even when the edit removed lines.
void TCustomTextEdit::TrimTrailingBlanksRecorded(int line)
{
    if (line < 1 || line > FLines->Count())
        return;
    const QString s = FLines->Get(line - 1);
    const QString t = TrimmedRight(s);
    if (t.size() == s.size())
        return;
    // Positions count cells from 1 and the end is exclusive: for a line of two letters and two
    // blanks the range runs from 3 to 5.
    DeleteRecorded(BufferCoord(CellLength(t) + 1, line), BufferCoord(CellLength(s) + 1, line), urQuietDelete);
    // The caret and both selection ends may have stood in the cells just removed, so all three are
    // fitted to the shorter line.
    FCaret = ClampPos(FCaret);
    FAnchor = ClampPos(FAnchor);
    FSelEnd = ClampPos(FSelEnd);
}

// What a command may do: move the caret (its selecting variant lies
// ecSelection above it), act also on a read-only text, or edit the text.
enum class TCustomTextEdit::TCommandKind : std::uint8_t { CaretMove, Viewing, Editing };

// A command runs a handler that reads the call, or an action that needs
// nothing of it.
struct TCustomTextEdit::TCommandEntry {
    // The plain number of the command. Selecting variants have no entry of their own;
    // ExecuteCommand subtracts ecSelection before it looks a command up.
    TTextEditorCommand Command;
    // The kind settles two questions in ExecuteCommand: whether a selecting variant exists, and
    // whether a read-only text refuses the command.
    TCommandKind Kind;
    // An entry must have exactly one of Handler and Action set. ExecuteCommand calls the handler
    // without a null test when there is no action.
    void (TCustomTextEdit::*Handler)(const TCommandCall& call) = nullptr;
    void (TCustomTextEdit::*Action)() = nullptr;
};

// Returns a pointer into a table that lives as long as the program, or null for a number without
// an entry. To add a command, list it once below with its kind; the order of the lists does not
// matter.
const TCustomTextEdit::TCommandEntry* TCustomTextEdit::FindCommand(TTextEditorCommand command)
{
    // Built once (the initialisation of a function's static is thread-safe),
    // sorted by command number; several commands may share a handler.
    static const std::vector<TCommandEntry> table = [] {
        using K = TCommandKind;
        using E = TCustomTextEdit;
        std::vector<TCommandEntry> t;
        // Every command of a list runs the same handler, or the same action.
        const auto handle = [&t](K kind, void (E::*handler)(const TCommandCall&),
                                 std::initializer_list<TTextEditorCommand> commands) {
            for (TTextEditorCommand c : commands)
                t.push_back({c, kind, handler, nullptr});
        };
        const auto act = [&t](K kind, void (E::*action)(), std::initializer_list<TTextEditorCommand> commands) {
            for (TTextEditorCommand c : commands)
                t.push_back({c, kind, nullptr, action});
        };
        handle(K::CaretMove, &E::CmdStepHorizontal, {ecLeft, ecRight, ecPageLeft, ecPageRight});
        handle(K::CaretMove, &E::CmdStepVertical, {ecUp, ecDown});
        handle(K::CaretMove, &E::CmdPageStep, {ecPageUp, ecPageDown});
        handle(K::CaretMove, &E::CmdPageEdge, {ecPageTop, ecPageBottom});
        handle(K::CaretMove, &E::CmdWordStep, {ecWordLeft, ecWordRight});
        handle(K::CaretMove, &E::CmdLineEdge, {ecLineStart, ecLineEnd});
        handle(K::CaretMove, &E::CmdEditorEdge, {ecEditorTop, ecEditorBottom});
        handle(K::CaretMove, &E::CmdGotoXY, {ecGotoXY});
        // Word selection and selecting everything count as viewing, although their numbers lie in
        // the range of the selecting variants. ExecuteCommand exempts these two by name, so they
        // are looked up unchanged.
        handle(K::Viewing, &E::CmdSelectWord, {ecSelWord});
        act(K::Viewing, &E::SelectWholeText, {ecSelectAll});
        act(K::Viewing, &E::CopyToClipboard, {ecCopy});
        handle(K::Viewing, &E::CmdInsertMode, {ecInsertMode, ecOverwriteMode, ecToggleMode});
        act(K::Viewing, &E::JumpToMatchingBracket, {ecMatchBracket});
        handle(K::Viewing, &E::CmdSelectionMode, {ecNormalSelect, ecColumnSelect, ecLineSelect});
        handle(K::Viewing, &E::CmdScrollVertical, {ecScrollUp, ecScrollDown});
        handle(K::Viewing, &E::CmdScrollHorizontal, {ecScrollLeft, ecScrollRight});
        handle(K::Viewing, &E::CmdContextHelp, {ecContextHelp});
        handle(K::Editing, &E::CmdChar, {ecChar});
        handle(K::Editing, &E::CmdImeStr, {ecImeStr});
        act(K::Editing, &E::Tab, {ecTab});
        act(K::Editing, &E::ShiftTab, {ecShiftTab});
        handle(K::Editing, &E::CmdLineBreak, {ecLineBreak, ecInsertLine});
        act(K::Editing, &E::BlockIndent, {ecBlockIndent});
        act(K::Editing, &E::BlockUnindent, {ecBlockUnindent});
        handle(K::Editing, &E::CmdChangeCase,
               {ecUpperCase, ecLowerCase, ecToggleCase, ecTitleCase, ecUpperCaseBlock, ecLowerCaseBlock,
                ecToggleCaseBlock});
        handle(K::Editing, &E::CmdDelete,
               {ecDeleteLastChar, ecDeleteChar, ecDeleteWord, ecDeleteLastWord, ecDeleteBOL, ecDeleteEOL,
                ecDeleteLine});
        act(K::Editing, &E::ClearContent, {ecClearAll});
        act(K::Editing, &E::Undo, {ecUndo});
        act(K::Editing, &E::Redo, {ecRedo});
        act(K::Editing, &E::CutToClipboard, {ecCut});
        act(K::Editing, &E::PasteFromClipboard, {ecPaste});
        // This relies on both marker families being numbered consecutively; CmdGotoMarker and
        // CmdSetMarker get the bookmark number back by subtraction.
        for (int n = 0; n <= ecGotoMarker9 - ecGotoMarker0; ++n) {
            handle(K::Viewing, &E::CmdGotoMarker, {static_cast<TTextEditorCommand>(ecGotoMarker0 + n)});
            handle(K::Viewing, &E::CmdSetMarker, {static_cast<TTextEditorCommand>(ecSetMarker0 + n)});
        }
        // The binary search below depends on this order and on each number being listed once.
        std::sort(t.begin(), t.end(),
                  [](const TCommandEntry& a, const TCommandEntry& b) { return a.Command < b.Command; });
        return t;
    }();
    const auto it = std::lower_bound(table.begin(), table.end(), command,
                                     [](const TCommandEntry& e, TTextEditorCommand c) { return e.Command < c; });
    // lower_bound gives the first entry that is not smaller, which for an unlisted number is its
    // larger neighbour or the end, so equality has to be checked.
    return it != table.end() && it->Command == command ? &*it : nullptr;
}

// The one place where read-only text is protected from these commands: the editing handlers do not
// test FReadOnly themselves, so a new editing command must be listed with the Editing kind.
void TCustomTextEdit::ExecuteCommand(TTextEditorCommand command, QChar aChar, void* data)
{
    // A selecting caret move runs its move's handler with the selection on;
    // a read-only text takes no edit.
    const bool select = command >= ecSelection && command <= ecSelection + 99 && command != ecSelWord &&
                        command != ecSelectAll;
    // Example: ecSelection + ecLeft becomes ecLeft with select true, and CmdStepHorizontal extends
    // the selection by one step.
    const TTextEditorCommand base = select ? static_cast<TTextEditorCommand>(command - ecSelection) : command;
    const TCommandEntry* entry = FindCommand(base);
    // A number in the selecting range whose base is no caret move is ignored, so the selecting
    // offset added to an edit does not run that edit.
    if (!entry || (select && entry->Kind != TCommandKind::CaretMove))
        return;
    if (entry->Kind == TCommandKind::Editing && FReadOnly)
        return;
    if (entry->Action)
        (this->*entry->Action)();
    else
        (this->*entry->Handler)(TCommandCall{base, aChar, data, select});
}

// ---------------------------------------------------------------- caret moves

// Left and Right step from the caret, also with a selection, which collapses
// at the caret's new place.
void TCustomTextEdit::CmdStepHorizontal(const TCommandCall& call)
{
    const bool page = call.Command == ecPageLeft || call.Command == ecPageRight;
    const bool back = call.Command == ecLeft || call.Command == ecPageLeft;
    const int step = page ? FColumnsInWindow : 1;
    MoveCaretHorz(back ? -step : step, call.Select);
}

void TCustomTextEdit::CmdStepVertical(const TCommandCall& call)
{
    MoveCaretVert(call.Command == ecUp ? -1 : 1, call.Select);
}

void TCustomTextEdit::CmdPageStep(const TCommandCall& call)
{
    PageStep(call.Command == ecPageDown, call.Select);
}

// Goes to the first or last row of the window in the caret's present column. The remembered column
// is put back afterwards, so a following Up or Down aims where it would have aimed before.
void TCustomTextEdit::CmdPageEdge(const TCommandCall& call)
{
    const int row = call.Command == ecPageTop ? FTopRow : FTopRow + FRowsInWindow - 1;
    const int column = BufferToDisplayPos(FCaret).Column;
    const int desired = FDesiredColumn;
    // The lower limit matters when the window holds no full row: with FTopRow 1 and no rows, the
    // last row works out as 0 and is raised to 1.
    MoveCaretAndSelection(DisplayToBufferPos(DisplayPos(column, std::max(1, row))), call.Select);
    FDesiredColumn = desired;
}

// A word step sets a new remembered column, unlike a move to the page's edge, which keeps the old
// one.
void TCustomTextEdit::CmdWordStep(const TCommandCall& call)
{
    MoveCaretAndSelection(call.Command == ecWordLeft ? PreviousWordStart(FCaret) : NextWordStart(FCaret),
                          call.Select);
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
}

void TCustomTextEdit::CmdLineEdge(const TCommandCall& call)
{
    if (call.Command == ecLineStart)
        MoveToLineStart(call.Select);
    else
        MoveToLineEnd(call.Select);
}

void TCustomTextEdit::CmdEditorEdge(const TCommandCall& call)
{
    if (call.Command == ecEditorTop) {
        MoveCaretAndSelection(BufferCoord(1, 1), call.Select);
        FDesiredColumn = 1;
        return;
    }
    const int lineCount = std::max(1, FLines->Count());
    MoveCaretAndSelection(BufferCoord(LineCells(lineCount) + 1, lineCount), call.Select);
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
}

// Data must point to a TBufferCoord. The cast cannot check this, and without data the command does
// nothing.
void TCustomTextEdit::CmdGotoXY(const TCommandCall& call)
{
    if (!call.Data)
        return;
    MoveCaretAndSelection(*static_cast<const TBufferCoord*>(call.Data), call.Select);
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
}

// ---------------------------------------------------------------- commands a read-only text takes

void TCustomTextEdit::CmdGotoMarker(const TCommandCall& call)
{
    // The switch for bookmark keys blocks the command itself, so a call from code is ignored as
    // well while it is off.
    if (FBookMarkOptions.EnableKeys())
        JumpToBookmark(call.Command - ecGotoMarker0);
}

void TCustomTextEdit::CmdSetMarker(const TCommandCall& call)
{
    if (!FBookMarkOptions.EnableKeys())
        return;
    // Toggles the bookmark on its own line, moves it from another.
    const TBufferCoord at = call.Data ? *static_cast<const TBufferCoord*>(call.Data) : FCaret;
    const int n = call.Command - ecSetMarker0;
    const TTextEditMark* existing = Bookmark(n);
    const bool sameLine = existing && existing->MarkLine() == at.Line;
    RemoveBookmark(n);
    if (!sameLine)
        PlaceBookmark(n, at.Char, at.Line);
}

void TCustomTextEdit::CmdSelectWord(const TCommandCall& call)
{
    (void)call;
    SelectWordAt(FCaret);
}

void TCustomTextEdit::CmdInsertMode(const TCommandCall& call)
{
    SetInsertMode(call.Command == ecToggleMode ? !FInsertMode : call.Command == ecInsertMode);
}

void TCustomTextEdit::CmdSelectionMode(const TCommandCall& call)
{
    SetSelectionMode(call.Command == ecNormalSelect ? smNormal : call.Command == ecColumnSelect ? smColumn : smLine);
}

// Scrolls one row and drags the caret along when it would leave the window. If the caret is
// already out of view, the command brings it back into view and does not scroll further.
void TCustomTextEdit::CmdScrollVertical(const TCommandCall& call)
{
    const int caretRow = BufferToDisplayPos(FCaret).Row;
    if (caretRow < FTopRow || caretRow >= FTopRow + FRowsInWindow) {
        EnsureCursorPosVisible();
        return;
    }
    if (call.Command == ecScrollUp) {
        SetTopRow(FTopRow - 1);
        // FTopRow is read again after SetTopRow, as the row reached counts, not the one asked for.
        // With 20 rows and the top going from 5 to 4, the last visible row is 23, and a caret on
        // row 24 moves up by one.
        const int lastVisible = FTopRow + FRowsInWindow - 1;
        if (caretRow > lastVisible)
            MoveCaretVert(lastVisible - caretRow, false);
    } else {
        SetTopRow(FTopRow + 1);
        // The mirror case: when the top goes from 5 to 6, a caret on row 5 moves down by one.
        if (caretRow < FTopRow)
            MoveCaretVert(FTopRow - caretRow, false);
    }
    EnsureCursorPosVisible();
}

void TCustomTextEdit::CmdScrollHorizontal(const TCommandCall& call)
{
    SetLeftColumn(call.Command == ecScrollLeft ? FLeftColumn - 1 : FLeftColumn + 1);
}

void TCustomTextEdit::CmdContextHelp(const TCommandCall& call)
{
    (void)call;
    if (OnContextHelp)
        OnContextHelp(this, WordAtPosition(FCaret));
}

// ---------------------------------------------------------------- edits

void TCustomTextEdit::CmdChar(const TCommandCall& call)
{
    const QChar aChar = call.Char;
    // Tabs and line breaks arrive as their own commands.
    if (aChar.unicode() < 32 || aChar.unicode() == 127)
        return;
    // The column block is tested first so that a blank typed into one reaches its rows too. The
    // blank branch below changes no text and records no undo: on a line of four cells with the
    // caret at 5, it goes to 6.
    if (HasOption(eoColumnEditExtension) && FSelectionMode == smColumn && SelectionAvailable()) {
        TypeIntoColumnBlock(QString(aChar));
    } else if (aChar == QLatin1Char(' ') && HasOption(eoTrimTrailingSpaces) && !SelectionAvailable() &&
               FCaret.Char > LineCells(FCaret.Line)) {
        // A blank after the line's end would only be trimmed again: the
        // caret moves on.
        SetCaretPos(BufferCoord(FCaret.Char + 1, FCaret.Line));
        FAnchor = FSelEnd = FCaret;
        FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    } else {
        InsertTyped(QString(aChar));
    }
}

void TCustomTextEdit::CmdImeStr(const TCommandCall& call)
{
    // Only a composed string heeds overwrite mode; a typed character is
    // always inserted.
    const QString text = call.Data ? *static_cast<const QString*>(call.Data) : QString();
    // An empty string has to stop here: InsertTyped would delete the selection for it, and
    // TypeIntoColumnBlock divides by the text's length when it fills rows.
    if (text.isEmpty())
        return;
    if (HasOption(eoColumnEditExtension) && FSelectionMode == smColumn && SelectionAvailable())
        TypeIntoColumnBlock(text);
    else
        InsertTyped(text, !FInsertMode && !FPreeditTookSelection);
}

void TCustomTextEdit::CmdLineBreak(const TCommandCall& call)
{
    // ecInsertLine makes the same break but leaves the caret where the break was made.
    LineBreak(call.Command == ecLineBreak);
}

void TCustomTextEdit::CmdChangeCase(const TCommandCall& call)
{
    ChangeCase(call.Command);
}

// Each case works out a range from..to with an exclusive end, and the shared code after the switch
// deletes it; equal ends mean nothing is to be deleted. Backspace without a selection has rules of
// its own in DeleteLastChar.
void TCustomTextEdit::CmdDelete(const TCommandCall& call)
{
    const TTextEditorCommand command = call.Command;
    if (command == ecDeleteLastChar && !SelectionAvailable()) {
        DeleteLastChar();
        return;
    }
    BeginPaintLock();
    FUndoList.OpenBlock();
    // A selection is deleted just for Backspace and Delete. The word and line commands work from
    // the caret even when there is one, and it collapses at the end.
    if (SelectionAvailable() && (command == ecDeleteLastChar || command == ecDeleteChar)) {
        DeleteSelectionRecorded();
    } else if (FCaret.Line <= FLines->Count()) {
        const int cells = LineCells(FCaret.Line);
        TBufferCoord from = FCaret;
        TBufferCoord to = FCaret;
        // Single keys record quiet deletions: undone, they select nothing.
        TTextUndoReason reason = urQuietDeleteForward;
        switch (command) {
        case ecDeleteLastChar:
            reason = urQuietDelete;
            if (FCaret.Char > cells + 1) {
                // In the virtual space Backspace only moves the caret.
                FCaret.Char -= 1;
                from = to = FCaret;
            } else
                from = PrevCharPos(FCaret);
            break;
        case ecDeleteChar:
            if (FCaret.Char > cells + 1) {
                // Joining the next line pads the line to the caret.
                if (FCaret.Line < FLines->Count()) {
                    InsertRecorded(FCaret, QString(), urInsert);
                    // The line's length is read again because it has just been padded: three cells
                    // with the caret at 6 have become five, so the join starts at 6.
                    from = BufferCoord(LineCells(FCaret.Line) + 1, FCaret.Line);
                    to = BufferCoord(1, FCaret.Line + 1);
                }
            } else {
                // At the line's end the range covers the line break, which joins the next line. On
                // the last line it is empty and nothing happens.
                to = FCaret.Char > cells ? (FCaret.Line < FLines->Count() ? BufferCoord(1, FCaret.Line + 1) : FCaret)
                                         : NextCharPos(FCaret);
            }
            break;
        case ecDeleteWord: {
            // To the end of the word, or past the character at the caret
            // when that ends no word; then over the blanks after it.
            TBufferCoord w = WordEndOf(FCaret);
            if (MinPos(w, FCaret) == w && (!(w == FCaret) || w.Line < FLines->Count())) {
                // A word end that lies past the line's last cell moves on to the next line, so the
                // deletion takes the line break. On the last line it stays put.
                if (w.Char > LineCells(w.Line)) {
                    if (w.Line < FLines->Count())
                        w = BufferCoord(1, w.Line + 1);
                } else if (FLines->Get(w.Line - 1)[CellToIndex(FLines->Get(w.Line - 1), w.Char - 1)] !=
                           QLatin1Char(' ')) {
                    w = NextCharPos(w);
                }
            }
            // Read again because w may now be on the next line, whose leading blanks then go
            // together with the break. In a line "ab cd" with the word ending at 3, the blank
            // moves w to 4, and "ab " is deleted.
            const QString wl = FLines->Get(w.Line - 1);
            for (qsizetype i = CellToIndex(wl, w.Char - 1); i < wl.size() && wl[i] == QLatin1Char(' '); ++i)
                ++w.Char;
            // When w is not beyond the caret, from and to are left equal, so the common code
            // deletes nothing.
            if (w == FCaret || MinPos(w, FCaret) == w)
                break;
            if (FCaret.Char > cells + 1 && w.Line > FCaret.Line)
                InsertRecorded(FCaret, QString(), urInsert);  // pads the line up to the caret
            from = BufferCoord(std::min(FCaret.Char, LineCells(FCaret.Line) + 1), FCaret.Line);
            to = w;
            SetSelectionMode(smNormal);
            break;
        }
        case ecDeleteLastWord:
            reason = urQuietDelete;
            from = PreviousWordStart(FCaret);
            // The virtual space holds no text, so the range ends at the line's last cell at the
            // latest.
            to.Char = std::min(to.Char, cells + 1);
            if (MinPos(from, to) == to && !(from == to)) {
                // Only in the virtual space: the caret goes to the start.
                FCaret = from;
                from = to = FCaret;
            }
            break;
        // With the caret past the line's end, the limit makes this delete the whole content of the
        // line, but not its break.
        case ecDeleteBOL: reason = urQuietDelete; from = BufferCoord(1, FCaret.Line); to.Char = std::min(to.Char, cells + 1); break;
        case ecDeleteEOL: to = BufferCoord(cells + 1, FCaret.Line); break;
        case ecDeleteLine:
            from = BufferCoord(1, FCaret.Line);
            // The range takes the line break along, so the line itself disappears. The last line
            // has no break after it and loses just its text.
            to = FCaret.Line < FLines->Count() ? BufferCoord(1, FCaret.Line + 1) : BufferCoord(cells + 1, FCaret.Line);
            break;
        default: break;
        }
        // Brings a start in the virtual space back to the line's end. Deleting to the end of a
        // four-cell line from cell 10 gives 10 to 5, then 5 to 5: nothing is deleted and the caret
        // stays at 10.
        if (!(from == to) && from.Char > LineCells(from.Line) + 1)
            from.Char = LineCells(from.Line) + 1;
        if (!(from == to) && from == MinPos(from, to)) {
            DeleteRecorded(from, to, reason);
            FCaret = from;
        }
        // The following line has moved up to this number. The limits cover a line count that has
        // shrunk and a text left without lines.
        if (command == ecDeleteLine)
            FCaret = BufferCoord(1, std::min(FCaret.Line, std::max(1, FLines->Count())));
        FAnchor = FSelEnd = FCaret;
    }
    FUndoList.CloseBlock();
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EnsureCursorPosVisible();
    EndPaintLock();
}

// Backspace without a selection. It works out where the caret has to go, deletes what lies
// between, and collapses there. The cases are the virtual space, the start of a line, the end of
// the indentation, and any other place in the text.
void TCustomTextEdit::DeleteLastChar()
{
    if (FCaret.Line > FLines->Count())
        return;
    const QString line = FLines->Get(FCaret.Line - 1);
    const int cells = CellLength(line);
    const int x = FCaret.Char;
    BeginPaintLock();
    FUndoList.OpenBlock();
    TBufferCoord to = FCaret;
    if (x > cells + 1) {
        // In the virtual space the caret only moves; with smart tab delete
        // on an empty line back to an indentation above.
        int target = x - 1;
        if (HasOption(eoSmartTabDelete)) {
            if (line.isEmpty()) {
                // Column 1 is the answer if no line above is indented less. With the caret at 9
                // and four leading blanks on the line above, 4 is below 8 and the target is 5. An
                // empty line above counts as 0 and ends the search too.
                target = 1;
                for (int l = FCaret.Line - 1; l >= 1; --l) {
                    const int count = LeadingBlankCount(FLines->Get(l - 1), HasOption(eoTrimTrailingSpaces));
                    if (count < x - 1) {
                        target = count + 1;
                        break;
                    }
                }
            } else {
                target = cells + 1;
            }
        }
        to = BufferCoord(target, FCaret.Line);
    } else if (x == 1) {
        // At the very start of the text the target stays the caret, so nothing is deleted.
        if (FCaret.Line > 1) {
            to = BufferCoord(LineCells(FCaret.Line - 1) + 1, FCaret.Line - 1);
            DeleteRecorded(to, FCaret, urQuietDelete);
        }
    } else {
        // LeadingBlankCount answers 0 without eoAutoIndent. The comparison with x - 1 then fails,
        // and Backspace takes a single character even within the indentation.
        const int blanks = LeadingBlankCount(line, false);
        const qsizetype i = CellToIndex(line, x - 1);
        const QChar before = line[i - 1];
        int remove = 0;  // characters before the caret
        // The steps by indentation or tab stop apply where the caret stands exactly at the end of
        // the leading blanks. Further left inside them, one character goes.
        if (before.unicode() > 32 || x - 1 != blanks) {
            remove = 1;
        } else if (HasOption(eoSmartTabDelete)) {
            // Back to the indentation of the nearest line above that is
            // indented less.
            int keep = 0;
            for (int l = FCaret.Line - 1; l >= 1; --l) {
                const int count = LeadingBlankCount(FLines->Get(l - 1), false);
                if (count < blanks) {
                    keep = count;
                    break;
                }
            }
            // With eight blanks here and four on the nearest line indented less, four are removed.
            // If no such line exists, keep is 0 and the whole indentation goes.
            remove = blanks - keep;
        } else {
            // Back to the previous tab stop, a tab counting as one step.
            const int column = BufferToDisplayPos(FCaret).Column;
            // With a tab width of 4, column 7 gives 2 and leads back to column 5; column 9 gives
            // 0, which means a full step of 4. The loop below also stops once it has taken a tab.
            int v = (column - 1) % FTabWidth;
            if (v == 0)
                v = FTabWidth;
            for (qsizetype k = i; k > 0 && remove < v && remove < FTabWidth; --k) {
                ++remove;
                if (line[k - 1] == QLatin1Char('\t'))
                    break;
            }
        }
        const qsizetype from = i - remove;
        // A character stored as a surrogate pair takes two units of the string; both have to go,
        // or half a character would stay behind.
        const bool pair = remove == 1 && from > 0 && line[from].isLowSurrogate() && line[from - 1].isHighSurrogate();
        to = BufferCoord(IndexToCell(line, static_cast<int>(pair ? from - 1 : from)) + 1, FCaret.Line);
        DeleteRecorded(to, FCaret, urQuietDelete);
    }
    FUndoList.CloseBlock();
    FCaret = FAnchor = FSelEnd = to;
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EnsureCursorPosVisible();
    ReportStatusChange(0);
    EndPaintLock();
}

// Needs a column selection and a text that is not empty; CmdChar and CmdImeStr see to both. The
// changes in all rows form one undo step.
void TCustomTextEdit::TypeIntoColumnBlock(const QString& text)
{
    // Insert mode puts the text in front of every row of the block;
    // overwrite mode fills the block's rows with the text's characters.
    const TBufferCoord b = SelectionBegin();
    const TBufferCoord e = SelectionEnd();
    const auto [left, right] = SelectionColumns();
    const int firstLine = b.Line;
    const int lastLine = e.Line;
    BeginPaintLock();
    FUndoList.OpenBlock();
    if (FInsertMode) {
        for (int line = firstLine; line <= lastLine; ++line) {
            // The block's left edge is a screen column, so it is converted for each row: a tab in
            // front of it puts it at a different cell there.
            TBufferCoord at = DisplayToBufferPos(DisplayPos(left, line));
            InsertRecorded(at, text, urInsert);
        }
        const int shift = CellLength(text);
        const TBufferCoord anchor = FAnchor;
        const TBufferCoord end = FSelEnd;
        // The block moves right by the cells inserted, so the next text typed lands behind this
        // one in the same rows.
        FAnchor = BufferCoord(anchor.Char + shift, anchor.Line);
        FSelEnd = BufferCoord(end.Char + shift, end.Line);
        FCaret = BufferCoord(FCaret.Char + shift, FCaret.Line);
    } else {
        int longest = 0;
        for (int line = firstLine; line <= lastLine && line <= FLines->Count(); ++line) {
            const auto [from, to] = ColumnCells(line, left, right);
            const QString old = TextBetween(BufferCoord(from, line), BufferCoord(to, line));
            QString repl;
            // Cell for cell: a wide character of the block takes two.
            for (qsizetype k = 0; CellLength(repl) < CellLength(old); ++k)
                repl += text[k % text.size()];
            DeleteRecorded(BufferCoord(from, line), BufferCoord(to, line), urQuietDelete);
            InsertRecorded(BufferCoord(from, line), repl, urInsert);
            longest = std::max(longest, CellLength(repl));
        }
        // The block's end column follows the longest row.
        const int endColumn = std::min(b.Char, e.Char) + longest;
        // The right end of the block, whichever of the two it is, gets the new column; the left
        // one stays.
        if (FAnchor.Char >= FSelEnd.Char)
            FAnchor.Char = endColumn;
        else
            FSelEnd.Char = endColumn;
        FCaret = FSelEnd;
    }
    FUndoList.CloseBlock();
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EnsureCursorPosVisible();
    InvalidateClient();
    ReportStatusChange(0);
    EndPaintLock();
}

// ================================================================ indentation and case

int TCustomTextEdit::LeadingBlankCount(const QString& line, bool tabsExpanded) const
{
    // Answering 0 here is how switching eoAutoIndent off disables indentation in LineBreak and the
    // stepwise Backspace, which use this count without testing the option.
    if (!HasOption(eoAutoIndent))
        return 0;
    int count = 0;
    for (QChar c : line) {
        if (c.unicode() < 1 || c.unicode() > 32)
            break;
        // An expanded tab counts its full width wherever it stands, so two blanks and a tab at
        // width 8 give 10. Without expansion the result is a number of characters, fit for cutting
        // the string.
        count += c == QLatin1Char('\t') && tabsExpanded ? FTabWidth : 1;
    }
    return count;
}

// Ten columns at a tab width of 4 give two tabs and two blanks. eoTabsToSpaces overrides wantTabs,
// and a negative number gives an empty string.
QString TCustomTextEdit::MakeIndentString(int columns, bool wantTabs) const
{
    if (!wantTabs || HasOption(eoTabsToSpaces) || columns < FTabWidth)
        return QString(std::max(0, columns), QLatin1Char(' '));
    return QString(columns / FTabWidth, QLatin1Char('\t')) + QString(columns % FTabWidth, QLatin1Char(' '));
}

// Breaks the line at the caret after deleting the selection, in one undo block. Where the caret
// stands decides the new line's indentation; with moveCaret false the caret returns to the place
// of the break.
void TCustomTextEdit::LineBreak(bool moveCaret)
{
    BeginPaintLock();
    FUndoList.OpenBlock();
    DeleteSelectionRecorded();
    // An empty text has no line object, and the code below reads the caret's line.
    if (FLines->Count() == 0)
        FLines->Add(QString());
    // Taken after the selection is deleted, because that can move the caret.
    const TBufferCoord at = FCaret;
    const QString line = FLines->Get(at.Line - 1);
    const int cells = CellLength(line);
    TBufferCoord caret = at;
    if (line.isEmpty()) {
        // An empty line: the indentation of the nearest text above.
        int indent = 0;
        for (int l = at.Line; l >= 1; --l)
            if (!FLines->Get(l - 1).isEmpty()) {
                indent = LeadingBlankCount(FLines->Get(l - 1), true);
                break;
            }
        InsertRecorded(BufferCoord(1, at.Line), QStringLiteral("\n"), urLineBreak);
        // The indentation goes to the caret alone: the new line stays empty and the caret stands
        // in its virtual space, so no blanks are written until something is typed.
        caret = BufferCoord(indent + 1, at.Line + 1);
    } else if (at.Char > cells) {
        // After the line's end: the new line repeats its leading blanks.
        const int indent = LeadingBlankCount(line, false);
        // The break goes to the line's end even if the caret stands further right, so no padding
        // is written. The count is in characters, so the leading tabs are copied as they are.
        InsertRecorded(BufferCoord(cells + 1, at.Line), QLatin1Char('\n') + line.left(indent), urLineBreak);
        caret = BufferCoord(CellLength(line.left(indent)) + 1, at.Line + 1);
    } else if (at.Char == 1) {
        InsertRecorded(BufferCoord(1, at.Line), QStringLiteral("\n"), urLineBreak);
        caret = BufferCoord(1, at.Line + 1);
    } else {
        // Just the blanks left of the caret count: a break at cell 5 inside eight leading blanks
        // gives the new line an indentation of 4 in front of the rest.
        const QString left = line.left(CellToIndex(line, at.Char - 1));
        const QString indent = MakeIndentString(LeadingBlankCount(left, true), true);
        caret = InsertRecorded(at, QLatin1Char('\n') + indent, urLineBreak);
    }
    FCaret = moveCaret ? caret : at;
    FAnchor = FSelEnd = FCaret;
    FUndoList.CloseBlock();
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EnsureCursorPosVisible();
    EndPaintLock();
}

int TCustomTextEdit::BlockLastLine() const
{
    const TBufferCoord e = SelectionEnd();
    return e.Char == 1 && e.Line > SelectionBegin().Line ? e.Line - 1 : e.Line;
}

// Inserts one indentation step into each selected line as a single undo step and keeps the same
// text selected. Without a selection nothing happens.
void TCustomTextEdit::BlockIndent()
{
    if (!SelectionAvailable())
        return;
    const TBufferCoord b = SelectionBegin();
    const TBufferCoord e = SelectionEnd();
    // Remembers which way the selection was drawn, so that the caret ends up on the same side of
    // it afterwards.
    const bool anchorFirst = FAnchor == b;
    const int last = std::min(BlockLastLine(), FLines->Count());
    const QString step = HasOption(eoTabIndent) ? QStringLiteral("\t") : QString(BlockWidth, QLatin1Char(' '));
    // A column block is indented at its left edge, other selections at the start of the line. The
    // loop uses the line's end instead where a line is shorter than that.
    const int at = FSelectionMode == smColumn ? std::min(b.Char, e.Char) : 1;
    const int stepCells = CellLength(step);
    BeginPaintLock();
    FUndoList.OpenBlock();
    for (int line = b.Line; line <= last; ++line)
        InsertRecorded(BufferCoord(std::min(at, LineCells(line) + 1), line), step, urPaste);
    FUndoList.CloseBlock();
    TBufferCoord nb = BufferCoord(b.Char + stepCells, b.Line);
    TBufferCoord ne = e.Char > 1 ? BufferCoord(e.Char + stepCells, e.Line) : e;
    FAnchor = anchorFirst ? nb : ne;
    FSelEnd = anchorFirst ? ne : nb;
    FCaret = FSelEnd;
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EndPaintLock();
    InvalidateClient();
}

// Works in two passes: the first measures what each line can lose, the second deletes it. If no
// line has anything to give, the method returns before it opens an undo block or touches the
// selection.
void TCustomTextEdit::BlockUnindent()
{
    if (!SelectionAvailable())
        return;
    const TBufferCoord b = SelectionBegin();
    const TBufferCoord e = SelectionEnd();
    const bool anchorFirst = FAnchor == b;
    const int last = std::min(BlockLastLine(), FLines->Count());
    // What each line gives up: one tab, or up to BlockWidth blanks and a tab
    // after them while within a tab's width.
    std::vector<int> amounts;
    bool any = false;
    for (int line = b.Line; line <= last; ++line) {
        const QString s = FLines->Get(line - 1);
        const int from = FSelectionMode == smColumn ? std::min(std::min(b.Char, e.Char) - 1, static_cast<int>(s.size())) : 0;
        const int i = CellToIndex(s, from);
        int amount = 0;
        if (i < s.size() && s[i] == QLatin1Char('\t')) {
            amount = 1;
        } else {
            while (i + amount < s.size() && s[i + amount] == QLatin1Char(' ') && amount < BlockWidth)
                ++amount;
            // Example with a BlockWidth of 2 and a tab width of 8: four blanks lose two, while one
            // blank and a tab lose both characters.
            if (i + amount < s.size() && s[i + amount] == QLatin1Char('\t') && amount < FTabWidth)
                ++amount;
        }
        amounts.push_back(amount);
        any = any || amount > 0;
    }
    if (!any)
        return;
    BeginPaintLock();
    FUndoList.OpenBlock();
    for (int line = b.Line; line <= last; ++line) {
        // The amounts start with the selection's first line, so the index is the distance from it.
        const int amount = amounts[static_cast<size_t>(line - b.Line)];
        if (amount == 0)
            continue;
        const QString s = FLines->Get(line - 1);
        const int from = FSelectionMode == smColumn ? std::min(std::min(b.Char, e.Char) - 1, static_cast<int>(s.size())) : 0;
        DeleteRecorded(BufferCoord(from + 1, line), BufferCoord(from + 1 + amount, line), urQuietDelete);
    }
    FUndoList.CloseBlock();
    if (FSelectionMode != smColumn) {
        // Both ends of the list can be read here, because an empty list would have left any false
        // and returned above.
        const int firstAmount = amounts.front();
        // An end at column 1 of a line that was not part of the block must not move, so it loses
        // nothing.
        const int lastAmount = e.Line <= last ? amounts.back() : 0;
        const TBufferCoord nb{std::max(1, b.Char - firstAmount), b.Line};
        const TBufferCoord ne{std::max(1, e.Char - lastAmount), e.Line};
        FAnchor = anchorFirst ? nb : ne;
        FSelEnd = anchorFirst ? ne : nb;
        FCaret = FSelEnd;
    } else {
        // A column block is not kept; the selection collapses at the caret, which is fitted to the
        // shortened line.
        FCaret = FAnchor = FSelEnd = ClampPos(FCaret);
    }
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EndPaintLock();
    InvalidateClient();
}

// True for a selection over several lines or over one complete line. Tab and ShiftTab use it to
// choose between indenting lines and working at the caret; column blocks are excluded.
bool TCustomTextEdit::SelectionCoversLines() const
{
    if (!SelectionAvailable() || FSelectionMode == smColumn)
        return false;
    const TBufferCoord b = SelectionBegin();
    const TBufferCoord e = SelectionEnd();
    return b.Line != e.Line || (b.Char == 1 && e.Char > LineCells(FCaret.Line));
}

// Indents whole lines or inserts a tab or blanks at the caret. Insertion goes through InsertTyped,
// so a selection that does not cover lines is replaced.
void TCustomTextEdit::Tab()
{
    if (HasOption(eoTabIndent) && SelectionCoversLines()) {
        BlockIndent();
        return;
    }
    // Smart tabs: to the start of the next word on the nearest line above
    // that reaches the caret's column.
    const int column = BufferToDisplayPos(FCaret).Column;
    int distance = 0;
    if (HasOption(eoSmartTabs) && FCaret.Line > 1) {
        for (int l = std::min(FCaret.Line - 1, FLines->Count()); l >= 1; --l) {
            const QString above = FLines->ExpandedLine(l - 1);
            if (CellLength(above) < column)
                continue;
            // ExpandedLine has its tabs turned into blanks, so screen columns can be used as
            // cells. Under "int  foo" from column 1, the word and two blanks give 5, and the caret
            // lands at column 6 below the f.
            int i = CellToIndex(above, column - 1);
            const int start = i;
            while (i < above.size() && above[i] != QLatin1Char(' '))
                ++i;
            while (i < above.size() && above[i] == QLatin1Char(' '))
                ++i;
            distance = CellLength(above.mid(start, i - start));
            break;
        }
    }
    // Zero means that no line above was long enough or smart tabs are off. With blanks and a width
    // of 4, character 6 gives 3, which leads to the next stop at 9.
    if (distance == 0)
        distance = HasOption(eoTabsToSpaces) ? FTabWidth - (FCaret.Char - 1) % FTabWidth : FTabWidth;
    InsertTyped(HasOption(eoTabsToSpaces) ? QString(distance, QLatin1Char(' ')) : QStringLiteral("\t"));
}

// Unindents covered lines, or moves the caret back and deletes what it passes over. At the first
// character or below the last line it does nothing.
void TCustomTextEdit::ShiftTab()
{
    if (HasOption(eoTabIndent) && SelectionCoversLines()) {
        BlockUnindent();
        return;
    }
    if (FCaret.Line > FLines->Count() || FCaret.Char <= 1)
        return;
    const QString line = FLines->Get(FCaret.Line - 1);
    const int cells = CellLength(line);
    const int caret = FCaret.Char;
    // The last tab stop before the caret: with a width of 4, character 9 gives 5, character 6
    // gives 5 and character 5 gives 1.
    const int previousStop = FTabWidth * ((caret - 2) / FTabWidth) + 1;
    int target = caret;
    if (HasOption(eoSmartTabs)) {
        // Back to the start of the word on the nearest line above that
        // reaches the caret's column.
        const int column = BufferToDisplayPos(FCaret).Column;
        for (int l = FCaret.Line - 1; l >= 1; --l) {
            const QString above = FLines->ExpandedLine(l - 1);
            if (CellLength(above) < column)
                continue;
            // Skips blanks first and then the word before them. Under "int  foo", column 8 leads
            // back to 6, and column 6 leads back to 1.
            qsizetype i = CellToIndex(above, column - 1);
            while (i > 0 && above[i - 1] == QLatin1Char(' '))
                --i;
            while (i > 0 && above[i - 1] != QLatin1Char(' '))
                --i;
            target = DisplayToBufferPos(DisplayPos(IndexToCell(above, static_cast<int>(i)) + 1, FCaret.Line)).Char;
            // A tab on the caret's line can make the converted position differ, so it is held
            // between the line's start and the caret.
            target = std::max(1, std::min(target, caret));
            break;
        }
    }
    if (target == caret && caret > cells + 1) {
        target = previousStop;
    } else if (target == caret) {
        const int i = CellToIndex(line, caret - 1);
        // A tab in front of the caret is one character and goes whole, however many columns it
        // covers.
        if (i > 0 && line[i - 1] == QLatin1Char('\t') && previousStop < caret) {
            target = caret - 1;
        } else {
            int k = i;
            // Blanks are taken back to the previous stop and no further; any other character ends
            // the run. Eight blanks at a width of 4 shrink to four, and directly after a letter
            // the target stays the caret.
            while (k > 0 && line[k - 1] == QLatin1Char(' ') && IndexToCell(line, k - 1) + 1 >= previousStop)
                --k;
            target = IndexToCell(line, k) + 1;
        }
    }
    if (target == caret)
        return;
    BeginPaintLock();
    FUndoList.OpenBlock();
    // When the caret is in the virtual space, deletion ends at the line's last cell. With six
    // cells, the caret at 10 and a target of 5, cells 5 and 6 go; a target beyond the text just
    // moves the caret.
    if (caret <= cells + 1)
        DeleteRecorded(BufferCoord(target, FCaret.Line), BufferCoord(caret, FCaret.Line), urDeleteForward);
    else if (target <= cells)
        DeleteRecorded(BufferCoord(target, FCaret.Line), BufferCoord(cells + 1, FCaret.Line), urDeleteForward);
    FUndoList.CloseBlock();
    FCaret = FAnchor = FSelEnd = BufferCoord(target, FCaret.Line);
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EndPaintLock();
}

namespace {

// Converts the letters A to Z and leaves everything else alone. The length stays the same, which
// ChangeCase relies on when it restores the old caret and selection.
QString ConvertCase(const QString& text, TTextEditorCommand command)
{
    QString out = text;
    auto isUpper = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    auto isLower = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    auto upper = [&](QChar c) { return isLower(c) ? QChar(c.unicode() - 32) : c; };
    auto lower = [&](QChar c) { return isUpper(c) ? QChar(c.unicode() + 32) : c; };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        switch (command) {
        case ecUpperCase:
        case ecUpperCaseBlock: out[i] = upper(c); break;
        case ecLowerCase:
        case ecLowerCaseBlock: out[i] = lower(c); break;
        case ecToggleCase:
        case ecToggleCaseBlock: out[i] = isUpper(c) ? lower(c) : upper(c); break;
        // The first character is raised and the rest lowered, so "hELLO" becomes "Hello". This
        // suits a single word; later words in the text would not get a capital.
        case ecTitleCase: out[i] = i == 0 ? upper(c) : lower(c); break;
        default: break;
        }
    }
    return out;
}

}  // namespace

// A position outside the text gives an empty range, which ChangeCase recognises by its equal ends.
std::pair<TBufferCoord, TBufferCoord> TCustomTextEdit::WordAround(const TBufferCoord& p) const
{
    if (p.Line < 1 || p.Line > FLines->Count())
        return {p, p};
    return {WordStartOf(p), WordEndOf(p)};
}

// Works by selecting what is to change, replacing that selection and then restoring the caret. The
// word commands take the word at the caret; the block commands take the selection or, without one,
// the character at the caret.
void TCustomTextEdit::ChangeCase(TTextEditorCommand command)
{
    // Relies on the block commands being numbered after the word commands.
    const bool block = command >= ecUpperCaseBlock;
    const TBufferCoord oldCaret = FCaret;
    const TBufferCoord oldAnchor = FAnchor;
    const TBufferCoord oldEnd = FSelEnd;
    const bool hadSelection = SelectionAvailable();
    if (!block) {
        auto [start, end] = WordAround(FCaret);
        // When the caret touches no word, the word before it is tried, at most twice; if the range
        // is still empty, the command leaves everything as it was.
        for (int attempt = 0; attempt < 2 && start == end; ++attempt)
            std::tie(start, end) = WordAround(PreviousWordStart(start));
        if (start == end)
            return;
        FAnchor = start;
        FSelEnd = FCaret = end;
    } else if (!hadSelection) {
        if (FCaret.Line > FLines->Count())
            return;
        if (FCaret.Char > LineCells(FCaret.Line)) {
            // Past the line's end the caret only moves on to the next line.
            if (FCaret.Line < FLines->Count())
                PlaceCaretCollapsed(BufferCoord(1, FCaret.Line + 1));
            return;
        }
        FAnchor = FCaret;
        FSelEnd = FCaret = NextCharPos(FCaret);
    }
    const QString text = SelectionText(false);
    const QString converted = ConvertCase(text, command);
    BeginPaintLock();
    FUndoList.OpenBlock();
    // Text that already has the wanted case leaves no entries in the undo list.
    if (converted != text) {
        // Undo gives back the selection and the caret as they were.
        FUndoList.RecordChange(urSelection, oldAnchor, oldEnd, QString(), FSelectionMode);
        FUndoList.RecordChange(urCaret, oldCaret, oldCaret, QString(), FSelectionMode);
        const TTextSelectionMode mode = block ? FSelectionMode : smNormal;
        // The mode is switched in the field for the replacement and restored after it. A word is a
        // normal range even while the editor selects in columns.
        const TTextSelectionMode before = FSelectionMode;
        FSelectionMode = mode;
        // The selection text trims trailing blanks; replace only what it read.
        ReplaceSelectionRecorded(converted, mode);
        FSelectionMode = before;
    }
    FUndoList.CloseBlock();
    // A converted selection stays selected, and a word command returns the caret to where it was.
    // A single character leaves the caret behind it, so repeating the command works along the
    // line.
    if (block && hadSelection) {
        FAnchor = oldAnchor;
        FSelEnd = oldEnd;
        FCaret = oldCaret;
    } else if (!block) {
        FCaret = FAnchor = FSelEnd = oldCaret;
    } else {
        FAnchor = FSelEnd = FCaret;
    }
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
    EndPaintLock();
    InvalidateClient();
}

// Finds the command for a keystroke, including those made of two strokes. A stroke without a
// command is remembered, and the next call first looks for the pair of both.
TTextEditorCommand TCustomTextEdit::TranslateKeyCode(std::uint16_t key, TShiftState shift)
{
    TTextEditorCommand command = ecNone;
    int i = -1;
    if (FLastShortcutKey != 0)
        i = FKeystrokes.FindKeyPair(FLastShortcutKey, FLastShortcutShift, key, shift);
    // If the pair is unknown, the second stroke still counts as a key of its own.
    if (i < 0)
        i = FKeystrokes.FindSingleKey(key, shift);
    if (i >= 0)
        command = FKeystrokes.Items(i)->Command();
    // A found command ends the sequence, as does a key outside this range. Any other key becomes
    // the new first stroke, even if it has just failed as a second one; the value 0 means that
    // none is waiting.
    if (command != ecNone || key < 30 || key > 145) {
        FLastShortcutKey = 0;
        FLastShortcutShift = 0;
    } else {
        FLastShortcutKey = key;
        FLastShortcutShift = shift;
    }
    return command;
}
