/*
 * Exercises the data object behind a rich document editor: caret creation and lookup, current
 * styles, change gating, selection bounds, pending tags, search starts, style renumbering and drag
 * and drop. A typical test builds an editor on the fixture's style sheet, loads paragraphs through
 * FillEditor, places the caret with PutCaret, then calls the data object directly and reads the
 * result back through the editor. State is often set by hand, such as State flags or empty undo
 * groups, to reach a situation without user input. Item indexes count from 0, while text offsets
 * count from 1, so an offset of length plus one lies after the last character.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "RDEditTestSupport.h"
#include <QtCore/QMimeData>

#include "document/RDItem.h"

// GoogleTest builds a new fixture for each test, so a test may change styles in Sheet without
// affecting the others. Editors are locals of the test bodies and hold a pointer to Sheet; as a
// fixture member it outlives them.
class RDEditDataTest : public ::testing::Test {
protected:
    TEditTestSheet Sheet;
};

TEST_F(RDEditDataTest, AnEmptyEditorGetsOneEmptyItemWhenTheCaretIsAsked)
{
    TTestEditor editor(&Sheet);
    // Both styles must be set before the caret is asked for, because the item created on demand
    // takes its StyleNo and ParaNo from them.
    editor.Data().CurrentTextStyleNo = esBold;
    editor.Data().CurrentParaNo = epHeading;
    ASSERT_EQ(editor.Data().ItemCount(), 0);
    // This query has a side effect: the item count is 0 before it and 1 after it. Offset 1 is the
    // position in front of the first character, which in an empty item is also its end.
    EXPECT_EQ(editor.GetCaretItemIndex(), 0);
    EXPECT_EQ(editor.GetCaretItemOffset(), 1);
    ASSERT_EQ(editor.Data().ItemCount(), 1);
    EXPECT_EQ(editor.Data().ItemAt(0)->StyleNo, esBold);
    EXPECT_EQ(editor.Data().ItemAt(0)->ParaNo, epHeading);
    EXPECT_TRUE(editor.Data().TagOfItem(0).IsNil());
    EXPECT_EQ(editor.Data().CaretDrawItemNo, 0);
    EXPECT_EQ(editor.Data().CaretCharPosNo, 0);
}

TEST_F(RDEditDataTest, AnEditorWithoutStyleSheetStaysEmpty)
{
    TTestRichDocEdit editor;
    // With no style sheet there is nothing to format with, so the query reports -1 for both values
    // and, unlike the case above, adds no item.
    EXPECT_EQ(editor.GetCaretItemIndex(), -1);
    EXPECT_EQ(editor.GetCaretItemOffset(), -1);
    EXPECT_EQ(editor.EditData()->ItemCount(), 0);
}

TEST_F(RDEditDataTest, ConstructionSetsTheEditorFlags)
{
    TTestRichDocEdit editor;
    EXPECT_TRUE(editor.ControlFlags & cfEditor);
    EXPECT_FALSE(editor.ControlFlags & cfJumpsActive);
    EXPECT_FALSE(editor.ControlFlags & cfExternalLeading);
    EXPECT_EQ(editor.Cursor, Qt::IBeamCursor);
    // Compared for equality rather than by bits, so an extra default option fails here as well as
    // a missing one.
    EXPECT_EQ(editor.EditorOptions, rdoCtrlJumps | rdoWantTabs);
    EXPECT_EQ(editor.UndoLimit(), -1);
    EXPECT_EQ(editor.LiveSpellingMode, TRDLiveSpellingMode::rdlspOnChange);
    EXPECT_EQ(editor.EditData()->TabNavigation, TRDTabNavigationType::rdtnNone);
    EXPECT_EQ(editor.EditData()->CaretDrawItemNo, -1);
    editor.SetUndoLimit(3);
    EXPECT_EQ(editor.EditData()->UndoList->MaxGroupCount, 3);
}

TEST_F(RDEditDataTest, ClearResetsStylesModifiedAndCaret)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("Heading"), esHeading}}, epHeading}, {{{QStringLiteral("text")}}}});
    // Moving the caret into the heading makes the heading's styles current. That gives
    // ClearDocument non-zero values to reset.
    PutCaret(editor, 0, 3);
    EXPECT_EQ(editor.CurParaStyleNo(), epHeading);
    EXPECT_EQ(editor.CurTextStyleNo(), esHeading);
    editor.Modified = true;
    editor.ClearDocument();
    EXPECT_EQ(editor.CurTextStyleNo(), 0);
    EXPECT_EQ(editor.CurParaStyleNo(), 0);
    EXPECT_FALSE(editor.Modified);
    EXPECT_EQ(editor.Data().UndoList->Count(), 0);
    EXPECT_EQ(editor.Data().RedoList->Count(), 0);
    EXPECT_EQ(editor.Data().LastSwitchableStyleNo, 0);
    EXPECT_EQ(editor.Data().CaretDrawItemNo, -1);
    EXPECT_TRUE(editor.Data().CharPositions.empty());
    // The next format puts the caret at the start and takes its styles.
    FillEditor(editor, {{{{QStringLiteral("Heading"), esHeading}}, epHeading}});
    EXPECT_EQ(editor.GetCaretItemIndex(), 0);
    EXPECT_EQ(editor.GetCaretItemOffset(), 1);
    EXPECT_EQ(editor.CurTextStyleNo(), esHeading);
    EXPECT_EQ(editor.CurParaStyleNo(), epHeading);
    // Formatting the new content has to consume the reset request; if the flag stayed set, the
    // caret would still be marked for a return to the start.
    EXPECT_FALSE(editor.Data().State & dsCaretReset);
}

TEST_F(RDEditDataTest, CurrentStyleSettersFireOnlyOnChangeUnlessAskedAgain)
{
    TTestEditor editor(&Sheet);
    std::vector<std::string> events;
    editor.OnCurTextStyleChanged = [&](QObject*) { events.push_back("text " + std::to_string(editor.CurTextStyleNo())); };
    editor.OnCurParaStyleChanged = [&](QObject*) { events.push_back("para " + std::to_string(editor.CurParaStyleNo())); };
    editor.SetCurTextStyleNo(esBold);
    editor.SetCurTextStyleNo(esBold);
    editor.SetCurParaStyleNo(epHeading);
    editor.SetCurParaStyleNo(epHeading);
    // Asked again: the paragraph setter leaves the request standing, the text setter takes it.
    editor.Data().State |= dsSubDataUnchosen;
    editor.SetCurParaStyleNo(epHeading);
    editor.SetCurTextStyleNo(esBold);
    editor.SetCurTextStyleNo(esBold);
    EXPECT_EQ(events, (std::vector<std::string>{"text 1", "para 1", "para 1", "text 1"}));
    EXPECT_FALSE(editor.Data().State & dsSubDataUnchosen);
}

TEST_F(RDEditDataTest, EffectiveStyleResolvesTheParagraphDefault)
{
    TTestEditor editor(&Sheet);
    editor.SetCurParaStyleNo(epHeading);
    // INT_MAX is not an index but means "the default text style of the current paragraph style".
    // It therefore resolves to esHeading under epHeading and to 0 under epNormal, with no new text
    // style set in between.
    editor.SetCurTextStyleNo(INT_MAX);
    EXPECT_EQ(editor.GetEffectiveTextStyle(), esHeading);
    editor.SetCurParaStyleNo(epNormal);
    EXPECT_EQ(editor.GetEffectiveTextStyle(), 0);
}

TEST_F(RDEditDataTest, CanChangeRefusesWithOneBeep)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("text")}}}});
    struct TCase {
        const char* Name;
        bool ReadOnly;
        bool Veto;
        bool Allowed;
    };
    const TCase cases[] = {
        {"editable", false, false, true},
        {"read-only", true, false, false},
        {"vetoed by OnChanging", false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        editor.SetReadOnlyFlag(c.ReadOnly);
        editor.OnChanging = [&](TCustomRichDocEdit* sender, bool& canEdit) {
            EXPECT_EQ(sender, &editor);
            if (c.Veto)
                canEdit = false;
        };
        // Constructed inside the loop so that each case counts from zero. A refusal must beep
        // exactly once, whether it comes from the read-only flag or from the handler.
        TBeepCounter beeps;
        EXPECT_EQ(editor.CanChange(), c.Allowed);
        EXPECT_EQ(beeps.Count, c.Allowed ? 0 : 1);
    }
    TTestRichDocEdit noSheet;
    TBeepCounter beeps;
    EXPECT_FALSE(noSheet.CanChange());
}

TEST_F(RDEditDataTest, DoChangeMarksModifiedFiresOnChangeAndClearsRedo)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("text")}}}});
    int changes = 0;
    editor.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &editor);
        ++changes;
    };
    // An empty group is enough, as only the number of groups is checked. DoChange(false) must
    // leave it in place and DoChange(true) must remove it.
    editor.Data().RedoList->Groups.push_back(std::make_unique<TRDUndoInfos>());
    editor.Data().PendingTag = TRDTag::FromInt(7);
    editor.Data().State |= dsOpenInsertion;
    editor.Data().DoChange(false);
    EXPECT_TRUE(editor.Modified);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor.Data().RedoList->Count(), 1);
    EXPECT_EQ(editor.Data().PendingTag.Int, 7) << "an open insertion keeps the pending tag";
    // Closing the insertion is what lets the next DoChange drop the tag; the first call kept 7
    // because the flag was still set.
    editor.Data().State &= ~dsOpenInsertion;
    editor.Data().DoChange(true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(editor.Data().RedoList->Count(), 0);
    EXPECT_TRUE(editor.Data().PendingTag.IsNil());
}

TEST_F(RDEditDataTest, PendingTagIsTakenOnlyFromAnItemOfTheCurrentStyle)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("plain")}, {QStringLiteral("bold"), esBold}}}});
    editor.Data().ItemAt(1)->Tag = TRDTag::FromInt(42);
    PutCaret(editor, 1, 2);
    ASSERT_EQ(editor.CurTextStyleNo(), esBold);
    editor.Data().TakePendingTag();
    EXPECT_EQ(editor.Data().PendingTag.Int, 42);
    // The caret stays in the bold item, but the current style no longer matches that item's style.
    // Taking the tag again must then overwrite the earlier 42 with nil instead of keeping it.
    editor.SetCurTextStyleNo(esPlain);
    editor.Data().TakePendingTag();
    EXPECT_TRUE(editor.Data().PendingTag.IsNil());
}

TEST_F(RDEditDataTest, WithoutSelectionTheCaretStandsForBothEnds)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("one two")}}}, {{{QStringLiteral("three")}}}});
    PutCaret(editor, 1, 3);
    int sn = 0, so = 0, en = 0, eo = 0;
    editor.Data().GetSelBoundsDraw(sn, so, en, eo, true);
    // Compared with CaretDrawItemNo and not with 1, because draw items are numbered separately
    // from document items. The item based call below can expect index 1 directly.
    EXPECT_EQ(sn, editor.Data().CaretDrawItemNo);
    EXPECT_EQ(en, sn);
    EXPECT_EQ(so, 3);
    EXPECT_EQ(eo, 3);
    int si = 0, ei = 0;
    editor.Data().GetSelBoundsItems(si, so, ei, eo, true);
    EXPECT_EQ(si, 1);
    EXPECT_EQ(ei, 1);
    EXPECT_EQ(so, 3);
    EXPECT_EQ(eo, 3);
    int d = -1, o = -1;
    editor.Data().GetSelStartDraw(d, o);
    EXPECT_EQ(d, editor.Data().CaretDrawItemNo);
    EXPECT_EQ(o, 3);
}

TEST_F(RDEditDataTest, CharPosAssignLeavesTheShift)
{
    TRDCharPos a, b;
    a.PosX = 10;
    a.DrawIndex = 2;
    a.DrawOffset = 3;
    a.CaretShift = 2;
    // Given a value different from a's 2, so that a copied shift would show up.
    b.CaretShift = 1;
    b.Assign(a);
    EXPECT_EQ(b.PosX, 10);
    EXPECT_EQ(b.DrawIndex, 2);
    EXPECT_EQ(b.DrawOffset, 3);
    EXPECT_EQ(b.CaretShift, 1);
}

TEST_F(RDEditDataTest, RenumberedStylesClearTheHistoryAndFollowTheirStyles)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("text"), esHeading}}, epHeading}});
    // The current styles are set before the handlers are attached, so the events counted below
    // come from the renumbering alone.
    editor.SetCurTextStyleNo(esHeading);
    editor.SetCurParaStyleNo(epHeading);
    editor.Data().LastSwitchableStyleNo = esBold;
    editor.Data().UndoList->Groups.push_back(std::make_unique<TRDUndoInfos>());
    editor.Data().RedoList->Groups.push_back(std::make_unique<TRDUndoInfos>());
    int textEvents = 0, paraEvents = 0;
    editor.OnCurTextStyleChanged = [&](QObject*) { ++textEvents; };
    editor.OnCurParaStyleChanged = [&](QObject*) { ++paraEvents; };
    // Text styles 1 and 2 go: 7 becomes 5; paragraph style 0 goes: 1 becomes 0.
    TRDStyleMaps maps;
    int textShift = 0;
    // An entry of 0 marks a deleted style; any other entry is one plus the amount to subtract from
    // the index. Style 0 gets 1 and stays 0, while style 7 gets 3 and becomes 5. The shift is
    // raised after the entry is added, so it affects only later styles.
    for (int i = 0; i < esTextStyleCount; ++i) {
        if (i == 1 || i == 2)
            maps.TextMap.Add(0);  // deleted
        else
            maps.TextMap.Add(1 + textShift);
        if (i == 1 || i == 2)
            ++textShift;
    }
    // Same encoding: 0 deletes paragraph style 0, and 2 moves each later style down by one.
    for (int i = 0; i < epParaStyleCount; ++i)
        maps.ParaMap.Add(i == 0 ? 0 : 2);
    editor.Data().StylesRenumbered(maps);
    EXPECT_EQ(editor.Data().UndoList->Count(), 0);
    EXPECT_EQ(editor.Data().RedoList->Count(), 0);
    EXPECT_EQ(editor.CurTextStyleNo(), esHeading - 2);
    EXPECT_EQ(editor.CurParaStyleNo(), epHeading - 1);
    EXPECT_EQ(editor.Data().LastSwitchableStyleNo, 0) << "a deleted style is no longer switchable";
    EXPECT_EQ(textEvents, 1);
    EXPECT_EQ(paraEvents, 1);
}

TEST_F(RDEditDataTest, TheCurrentStylesCountAsUsed)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("text")}}}});
    editor.SetCurParaStyleNo(epHeading);
    editor.SetCurTextStyleNo(INT_MAX);  // the heading's default style
    // Standard is cleared on all styles so that the marks checked below reflect use and not that
    // property.
    for (int i = 0; i < Sheet.TextStyles().Count(); ++i)
        Sheet.TextStyles().Items(i)->Standard = false;
    for (int i = 0; i < Sheet.ParaStyles().Count(); ++i)
        Sheet.ParaStyles().Items(i)->Standard = false;
    TRDStyleUsage usage;
    usage.DoText = usage.DoPara = true;
    editor.Data().DeleteUnusedStyles(usage);
    EXPECT_EQ(editor.CurTextStyleNo(), esHeading) << "resolved before marking";
    // No item was given esHeading, so this mark comes from the current style alone. The INT_MAX
    // placeholder has to be turned into a real index first, since it could not index the usage
    // array.
    EXPECT_EQ(usage.TextUsed[esHeading], 1);
    EXPECT_EQ(usage.TextUsed[esBold], 0);
    EXPECT_EQ(usage.ParaUsed[epHeading], 1);
    EXPECT_EQ(usage.ParaUsed[epReadOnly], 0);
}

TEST_F(RDEditDataTest, MouseSelectionPutsTheCaretAtItsEnd)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("one")}}}, {{{QStringLiteral("item")}}, epNormal, true}});
    // Items: 0 "one", 1 the marker, 2 "item". An end on the marker goes past it.
    editor.Data().SetSelectionBounds(0, 2, 1, 0);
    EXPECT_EQ(editor.GetCaretItemIndex(), 2);
    EXPECT_EQ(editor.GetCaretItemOffset(), 1);
    // The second pair is the end where the caret goes, even when it lies earlier in the document.
    // Here the selection runs backwards from item 2 to item 0, so the caret lands at offset 3 of
    // item 0.
    editor.Data().SetSelectionBounds(2, 4, 0, 3);
    EXPECT_EQ(editor.GetCaretItemIndex(), 0);
    EXPECT_EQ(editor.GetCaretItemOffset(), 3);
    int si = 0, so = 0, ei = 0, eo = 0;
    // Passing true asks for the bounds in document order, so the backward selection comes back as
    // (0, 3) to (2, 4).
    editor.Data().GetSelBoundsItems(si, so, ei, eo, true);
    EXPECT_EQ(std::vector<int>({si, so, ei, eo}), std::vector<int>({0, 3, 2, 4}));
}

TEST_F(RDEditDataTest, SelectRangeSelectsCharactersOfOneItem)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("hello world")}}}});
    int selects = 0;
    editor.OnSelect = [&](QObject*) { ++selects; };
    struct TCase {
        bool Backwards;
        int Caret;
    };
    // A start of 3 and a length of 6 end at offset 9 in both cases. The direction changes only
    // which end holds the caret: 9 forwards, 3 backwards.
    for (const TCase c : {TCase{false, 9}, TCase{true, 3}}) {
        SCOPED_TRACE(c.Backwards);
        editor.Data().SelectRange(0, 3, 6, c.Backwards);
        int si = 0, so = 0, ei = 0, eo = 0;
        editor.Data().GetSelBoundsItems(si, so, ei, eo, true);
        EXPECT_EQ(so, 3);
        EXPECT_EQ(eo, 9);
        EXPECT_EQ(editor.GetCaretItemOffset(), c.Caret);
        EXPECT_EQ(editor.Data().GetSelStartNo() >= 0, true);
    }
    EXPECT_EQ(selects, 0) << "no selection event of its own: the caller tells";
}

TEST_F(RDEditDataTest, SearchesStartAtTheCaret)
{
    TTestEditor editor(&Sheet);
    // Items 0 and 1 share a paragraph and item 2 starts the next one, so the cases cross both an
    // item border and a paragraph border. Each item has two characters, which makes 3 the offset
    // after its text.
    FillEditor(editor, {{{{QStringLiteral("ab")}, {QStringLiteral("cd"), esBold}}}, {{{QStringLiteral("ef")}}}});
    struct TCase {
        const char* Name;
        int CaretItem, CaretOffset;
        bool FromStart, Whole;
        int Item, Offset;
    };
    const TCase cases[] = {
        {"forward from inside", 0, 2, true, false, 0, 2},
        {"forward from an item end: the next item's start", 0, 3, true, false, 1, 1},
        {"backward from an item start: the previous item's end", 2, 1, false, false, 1, 3},
        {"backward from inside", 1, 2, false, false, 1, 2},
        {"whole document forward", 1, 2, true, true, 0, 1},
        {"whole document backward", 1, 2, false, true, 2, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PutCaret(editor, c.CaretItem, c.CaretOffset);
        // No case expects -5, so an output that is left unwritten fails the check.
        int item = -5, offset = -5;
        editor.Data().GetSearchStart(c.FromStart, c.Whole, item, offset);
        EXPECT_EQ(item, c.Item);
        EXPECT_EQ(offset, c.Offset);
    }
}

TEST_F(RDEditDataTest, ChoosingAnItemAnnouncesACaretMove)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("ab")}}}});
    int moves = 0;
    editor.OnCaretMove = [&](QObject*) { ++moves; };
    TCustomRDItemInfo* item = editor.Data().ItemAt(0);
    editor.Data().SetChosenItem(item);
    EXPECT_EQ(moves, 1);
    editor.Data().SetChosenItem(item);
    EXPECT_EQ(moves, 1) << "unchanged";
    EXPECT_EQ(editor.GetCaretItemIndex(), 0);
    EXPECT_EQ(editor.GetCaretItemOffset(), 1) << "1 while an item is chosen";
    // Dropping the choice counts as a caret move too, which brings the total to 2.
    editor.Data().SetChosenItem(nullptr);
    EXPECT_EQ(moves, 2);
}

TEST_F(RDEditDataTest, TheDropCaretIsCountedAndFreedAtZero)
{
    TTestEditor editor(&Sheet);
    editor.ControlFlags |= cfOwnOptions;
    TRDEditRDData& data = editor.Data();
    // Both calls share one caret object and only raise its RefCount to 2. The first release must
    // keep the object and the second must free it and null the pointer.
    data.AcquireDragDropCaret();
    data.AcquireDragDropCaret();
    ASSERT_NE(data.GetDragDropCaret(), nullptr);
    EXPECT_EQ(data.DragDropCaret->RefCount, 2);
    data.ReleaseDragDropCaret();
    EXPECT_NE(data.DragDropCaret, nullptr);
    data.ReleaseDragDropCaret();
    EXPECT_EQ(data.DragDropCaret, nullptr);
    // The flag is removed only after the count has reached zero, so the last check starts from a
    // null pointer and shows that nothing is created.
    editor.ControlFlags &= ~cfOwnOptions;
    data.AcquireDragDropCaret();
    EXPECT_EQ(data.DragDropCaret, nullptr) << "only a document that answers its options itself keeps one";
}

TEST_F(RDEditDataTest, ClearFormattingDropsTheCaretAndThePendingTag)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("ab")}}}});
    PutCaret(editor, 0, 2);
    editor.Data().PendingTag = TRDTag::FromInt(3);
    // An open insertion protects the pending tag in DoChange. Setting the flag here shows that
    // ClearFormatting ends the insertion and drops the tag regardless.
    editor.Data().State |= dsOpenInsertion;
    editor.Data().ClearFormatting();
    EXPECT_EQ(editor.Data().CaretDrawItemNo, -1);
    EXPECT_EQ(editor.Data().CaretCharPosNo, -1);
    EXPECT_TRUE(editor.Data().CharPositions.empty());
    EXPECT_TRUE(editor.Data().PendingTag.IsNil());
    EXPECT_FALSE(editor.Data().State & dsOpenInsertion);
    EXPECT_EQ(editor.Data().ItemCount(), 1) << "the items stay";
}

TEST_F(RDEditDataTest, ADeletableSelectionMayBeMoved)
{
    TTestEditor editor(&Sheet);
    FillEditor(editor, {{{{QStringLiteral("plain text")}}}, {{{QStringLiteral("locked text")}}, epReadOnly}});
    struct TCase {
        const char* Name;
        int Item;
        bool ReadOnly;
        bool Move;
    };
    const TCase cases[] = {
        {"editable text", 0, false, true},
        {"read-only editor", 0, true, false},
        {"inside a read-only paragraph", 1, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        editor.SetReadOnlyFlag(c.ReadOnly);
        // Offsets 2 to 5 stay within one item, so each case depends on a single paragraph's
        // protection. Copying is offered in all three cases; moving is offered only where the
        // selected text could be deleted afterwards.
        editor.Data().SetSelectionBounds(c.Item, 2, c.Item, 5);
        QMimeData* data = nullptr;
        Qt::DropActions allowed;
        ASSERT_TRUE(editor.Data().GetDragSource(data, allowed));
        EXPECT_TRUE(allowed & Qt::CopyAction);
        EXPECT_EQ(bool(allowed & Qt::MoveAction), c.Move);
        // No drag is run here, so the test frees the mime data itself and resets DropSource,
        // keeping one case's drag state out of the next.
        delete data;
        editor.Data().DropSource = nullptr;
    }
}
