/*
 * Defines the editor's command numbers and the table that binds shortcuts to them. A stroke keeps
 * its key codes and shift states as separate fields and joins them into shortcut values on
 * request, so the fields are the one place where a binding is stored. The collection owns its
 * strokes and hands out plain pointers to them, while each stroke points back to its collection.
 * Lookups return an index for use with Items.
 */
#pragma once

// Editor commands (16-bit numbers with names), key strokes binding one or two
// shortcuts to a command, and the default bindings.

#include "ShortCuts.h"
#include "TextEditLines.h"

#include <QtCore/QString>
#include <QtCore/Qt>

#include <cstdint>
#include <memory>
#include <vector>

using TTextEditorCommand = std::uint16_t;

// The named commands.
enum : TTextEditorCommand {
    // The gaps in the numbering are part of it: code may store or compare the numbers, so a new
    // command should take a free one and not shift the others.
    ecNone = 0, ecLeft = 1, ecRight = 2, ecUp = 3, ecDown = 4, ecWordLeft = 5, ecWordRight = 6, ecLineStart = 7,
    ecLineEnd = 8, ecPageUp = 9, ecPageDown = 10, ecPageLeft = 11, ecPageRight = 12, ecPageTop = 13,
    ecPageBottom = 14, ecEditorTop = 15, ecEditorBottom = 16, ecGotoXY = 17,
    ecSelection = 100,
    // Each of 101 to 117 is the plain movement's number plus ecSelection: ecLeft is 1 and
    // ecSelLeft is 101, ecGotoXY is 17 and ecSelGotoXY is 117.
    ecSelLeft = 101, ecSelRight = 102, ecSelUp = 103, ecSelDown = 104, ecSelWordLeft = 105, ecSelWordRight = 106,
    ecSelLineStart = 107, ecSelLineEnd = 108, ecSelPageUp = 109, ecSelPageDown = 110, ecSelPageLeft = 111,
    ecSelPageRight = 112, ecSelPageTop = 113, ecSelPageBottom = 114, ecSelEditorTop = 115,
    ecSelEditorBottom = 116, ecSelGotoXY = 117, ecSelWord = 198, ecSelectAll = 199,
    ecCopy = 201, ecScrollUp = 211, ecScrollDown = 212, ecScrollLeft = 213, ecScrollRight = 214,
    ecInsertMode = 221, ecOverwriteMode = 222, ecToggleMode = 223, ecNormalSelect = 231, ecColumnSelect = 232,
    ecLineSelect = 233, ecMatchBracket = 250, ecCommentBlock = 251,
    // Just the ends of each marker range have names. A number between them comes from adding to
    // the first, for example ecGotoMarker0 + 3 = 304.
    ecGotoMarker0 = 301, ecGotoMarker9 = 310, ecSetMarker0 = 351, ecSetMarker9 = 360,
    ecGainFocus = 480, ecLoseFocus = 481, ecContextHelp = 490,
    ecDeleteLastChar = 501, ecDeleteChar = 502, ecDeleteWord = 503, ecDeleteLastWord = 504, ecDeleteBOL = 505,
    ecDeleteEOL = 506, ecDeleteLine = 507, ecClearAll = 508, ecLineBreak = 509, ecInsertLine = 510, ecChar = 511,
    ecImeStr = 550, ecUndo = 601, ecRedo = 602, ecCut = 603, ecPaste = 604, ecBlockIndent = 610,
    ecBlockUnindent = 611, ecTab = 612, ecShiftTab = 613, ecUpperCase = 620, ecLowerCase = 621,
    ecToggleCase = 622, ecTitleCase = 623, ecUpperCaseBlock = 625, ecLowerCaseBlock = 626,
    ecToggleCaseBlock = 627, ecString = 630, ecAutoCompletion = 650, ecUserFirst = 1001
};

// Looks a command name up, without regard to case.
bool CommandFromIdent(const QString& ident, TTextEditorCommand& command);
bool CommandToIdent(TTextEditorCommand command, QString& ident);
// The command's name, or its number when it has none.
QString CommandToText(TTextEditorCommand command);
// Every named command, in the order of the name table.
int CommandNameCount();

// Keys and shortcuts (TShortCut, TShiftState, the virtual-key codes and the
// Qt-key table) are the platform's: ShortCuts.h.

class ETextKeyError : public ETextEditError {
    using ETextEditError::ETextEditError;
};

class TTextEditKeyStrokes;

class TTextEditKeyStroke {
public:
    explicit TTextEditKeyStroke(TTextEditKeyStrokes* collection) : FCollection(collection) {}

    TTextEditorCommand Command() const { return FCommand; }
    void SetCommand(TTextEditorCommand value) { FCommand = value; }
    // Built from Key and Shift on each call, so a direct change to those fields shows here at
    // once.
    TShortCut GetShortCut() const { return ::ShortCut(Key, Shift); }
    void SetShortCut(TShortCut value);
    TShortCut GetShortCut2() const { return ::ShortCut(SecondKey, SecondShift); }
    void SetShortCut2(TShortCut value);
    void Assign(const TTextEditKeyStroke& source);
    QString GetDisplayName() const;

    std::uint16_t Key = 0;
    TShiftState Shift = 0;
    std::uint16_t SecondKey = 0;
    TShiftState SecondShift = 0;

private:
    friend class TTextEditKeyStrokes;
    // Not owned. It stays valid because the collection can be neither copied nor moved and
    // destroys its strokes with itself.
    TTextEditKeyStrokes* FCollection;
    TTextEditorCommand FCommand = ecNone;
};

class TTextEditKeyStrokes {
public:
    explicit TTextEditKeyStrokes(void* owner = nullptr) : FOwner(owner) {}
    TTextEditKeyStrokes(const TTextEditKeyStrokes&) = delete;
    TTextEditKeyStrokes& operator=(const TTextEditKeyStrokes&) = delete;

    void* GetOwner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The pointer lasts until that stroke is deleted or the list is cleared. Adding others does
    // not move it, since the vector holds pointers to the strokes.
    TTextEditKeyStroke* Items(int index) const;
    TTextEditKeyStroke* Add();
    void AddBinding(TTextEditorCommand command, std::uint16_t key, TShiftState shift,
                    std::uint16_t secondKey = 0, TShiftState secondShift = 0);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    int FindSingleKey(std::uint16_t key, TShiftState shift) const;
    int FindKeyPair(std::uint16_t key, TShiftState shift, std::uint16_t secondKey, TShiftState secondShift) const;
    int FindShortCuts(TShortCut shortCut, TShortCut shortCut2) const;
    int FindCommand(TTextEditorCommand command) const;
    void Assign(const TTextEditKeyStrokes& source);
    void LoadDefaultKeys();

private:
    // Kept as given and handed back by GetOwner; the collection does not delete it.
    void* FOwner;
    std::vector<std::unique_ptr<TTextEditKeyStroke>> FItems;
};
