// What fuzzing the editor found in tables, replayed as a user meets it: a
// table command after an undo leaves nothing to redo (the old redo steps
// would replay into the changed grid), no failure of Undo or Redo leaves the
// editor, and redo in a nested table's cell puts back exactly what was
// typed there.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RDUndoReplaySupport.h"

namespace {

// Every table command of a program, after an Undo: each is a change, so the
// Redo that follows has nothing to do and the document stays as the
// command left it; Undo then goes back step by step to the start.
struct TCommandAfterUndo {
    const char* Name;
    // The edit undone first.
    std::function<void(TReplayEditor&)> First;
    // The command made after that undo.
    std::function<void(TReplayEditor&)> Command;
};

const TCommandAfterUndo CommandsAfterUndo[] = {
    {"merge, undo, another merge",
     [](TReplayEditor& e) { e.Table(1).MergeCells(1, 1, 2, 1, false); },
     [](TReplayEditor& e) { e.Table(1).MergeCells(1, 0, 3, 1, false); }},
    {"a CJK character typed in a cell, undo, a merge over that cell",
     [](TReplayEditor& e) {
         e.Click(e.CellPoint(1, 1, 1));
         ASSERT_NE(e.CellEditor(), nullptr);
         e.Commit(QStringLiteral("中"));
     },
     [](TReplayEditor& e) { e.Table(1).MergeCells(1, 0, 3, 1, false); }},
    {"merge, undo, rows inserted",
     [](TReplayEditor& e) { e.Table(1).MergeCells(0, 0, 2, 2, false); },
     [](TReplayEditor& e) { e.Table(1).InsertRows(1, 2, false, 0); }},
    {"merge, undo, columns inserted",
     [](TReplayEditor& e) { e.Table(1).MergeCells(0, 1, 2, 2, false); },
     [](TReplayEditor& e) { e.Table(1).InsertCols(2, 1, false, -1); }},
    {"merge, undo, a row deleted",
     [](TReplayEditor& e) { e.Table(1).MergeCells(0, 0, 3, 1, false); },
     [](TReplayEditor& e) { e.Table(1).DeleteRows(0, 1, false); }},
    {"merge, undo, a column deleted",
     [](TReplayEditor& e) { e.Table(1).MergeCells(1, 1, 2, 1, false); },
     [](TReplayEditor& e) { e.Table(1).DeleteCols(2, 1, false); }},
    {"a column deleted, undo, a cell's borders hidden",
     [](TReplayEditor& e) { e.Table(1).DeleteCols(0, 1, false); },
     [](TReplayEditor& e) { e.Table(1).SetCellVisibleBorders(-1, false, false, true, true, 1, 1); }},
    {"a merge, undo, the table's border width set",
     [](TReplayEditor& e) { e.Table(1).MergeCells(0, 0, 2, 1, false); },
     [](TReplayEditor& e) { e.Table(1).SetBorderWidth(3); }},
    {"rows inserted, undo, a merge",
     [](TReplayEditor& e) { e.Table(1).InsertRows(2, 1, false, 1); },
     [](TReplayEditor& e) { e.Table(1).MergeCells(0, 0, 3, 2, true); }},
    {"a letter typed in a cell, undo, a cell's width set",
     [](TReplayEditor& e) {
         e.Click(e.CellPoint(1, 0, 2));
         ASSERT_NE(e.CellEditor(), nullptr);
         e.Type(QStringLiteral("x"));
     },
     [](TReplayEditor& e) { e.Table(1).SetCellBestWidth(120, 0, 2); }},
};

}  // namespace

TEST(RDUndoTableFindings, ATableCommandAfterAnUndoLeavesNothingToRedo)
{
    for (const TCommandAfterUndo& c : CommandsAfterUndo) {
        SCOPED_TRACE(c.Name);
        TReplayEditor e;
        FillWithTable(e, 2, 3);
        const std::string start = e.Rdf();
        TReplayReports reports;
        c.First(e);
        e.Key(Qt::Key_Z, Qt::ControlModifier);
        e.CloseCellEditors();
        ASSERT_EQ(e.Rdf(), start) << "the first edit undone";
        ASSERT_TRUE(e.CanRedo());

        c.Command(e);
        e.Ed().FormatDocument();
        const std::string commanded = e.Rdf();
        ASSERT_NE(commanded, start);
        EXPECT_FALSE(e.CanRedo()) << "the command cleared the redo steps";
        // Redo as a program's menu calls it: nothing to do, nothing thrown.
        EXPECT_NO_THROW(e.Ed().Redo());
        ReplaySettle();
        EXPECT_EQ(e.Rdf(), commanded);
        e.ExpectUndoAllRedoAll(start, commanded);
        EXPECT_EQ(reports.Take(), std::string());
    }
}

// A program changes the document behind the editor's back (items deleted
// without undo): the typing recorded in them cannot be undone. Undo reports
// that as the suite reports a failure, throws nothing, and the steps under
// it are undone and redone as before.
TEST(RDUndoTableFindings, AnUndoThatCannotBeDoneIsReportedAndTheStepsUnderItStay)
{
    TReplayEditor e;
    e.Ed().ClearDocument();
    e.Ed().AddTextInNewParagraph(QStringLiteral("first"), 0, 0);
    e.Ed().AddTextInNewParagraph(QStringLiteral("second"), 0, 0);
    e.Ed().FormatDocument();
    e.Key(Qt::Key_Home, Qt::ControlModifier);
    e.Key(Qt::Key_End);
    e.Type(QStringLiteral("ab"));
    e.Key(Qt::Key_End, Qt::ControlModifier);
    e.Type(QStringLiteral("xyz"));
    e.Ed().DeleteItemRange(1, 1);
    e.Ed().FormatDocument();
    const std::string changed = e.Rdf();

    TReplayReports reports;
    EXPECT_NO_THROW(e.Ed().Undo());
    ReplaySettle();
    EXPECT_EQ(reports.Take(), "rich-text viewer, undo: Undo error\n");
    EXPECT_EQ(e.Rdf(), changed);
    e.UndoAll();
    EXPECT_EQ(e.Ed().GetItemCount(), 1);
    EXPECT_EQ(e.Ed().GetItemText(0), QByteArray("first"));
    e.RedoAll();
    EXPECT_EQ(e.Rdf(), changed);
}

namespace {

// A table in a cell's text, and the selection stretched from its end over
// the paragraph end after it: what is typed there replaces the selection
// but cannot join the text to the table's line. Undoing everything gives
// back the start, and redoing everything the edited document, without a
// paragraph the edit did not make (the cell editor closes between the steps
// and its items go back into the cell and out again).
struct TNestedCellEdit {
    const char* Name;
    QPoint NestedAt;  // where the start's table holds a table (-1: nowhere)
    std::function<void(TReplayEditor&)> Edit;
};

const TNestedCellEdit NestedCellEdits[] = {
    {"rows added, a table inserted into a cell's text, Shift+Right, a letter, a centred paragraph",
     QPoint(-1, -1),
     [](TReplayEditor& e) {
         e.Table(1).InsertRows(2, 3, false, -1);
         e.Ed().FormatDocument();
         e.Click(e.CellPoint(1, 1, 0));
         ASSERT_NE(e.CellEditor(), nullptr);
         e.Key(Qt::Key_Home);
         e.Key(Qt::Key_Right);
         e.Key(Qt::Key_Right);
         ASSERT_TRUE(e.InsertTable(3, 3));
         e.Key(Qt::Key_Right, Qt::ShiftModifier);
         e.Type(QStringLiteral("a"));
         e.Ed().ApplyParaStyle(1);
         ReplaySettle();
     }},
    {"Ctrl+Shift+Right from a nested table's end, a letter, a centred paragraph", QPoint(1, 1),
     [](TReplayEditor& e) {
         // The click at the cell's centre leaves the caret after the nested table.
         e.Click(e.CellPoint(1, 1, 1));
         ASSERT_NE(e.CellEditor(), nullptr);
         e.Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
         e.Type(QStringLiteral("b"));
         e.Ed().ApplyParaStyle(1);
         ReplaySettle();
     }},
};

}  // namespace

TEST(RDUndoTableFindings, RedoInANestedTableCellPutsBackExactlyWhatWasTyped)
{
    for (const TNestedCellEdit& c : NestedCellEdits) {
        SCOPED_TRACE(c.Name);
        TReplayEditor e;
        FillWithTable(e, 2, 3, c.NestedAt);
        const std::string start = e.Rdf();
        TReplayReports reports;
        c.Edit(e);
        const std::string edited = e.Rdf();
        ASSERT_NE(edited, start);
        e.ExpectUndoAllRedoAll(start, edited);
        EXPECT_EQ(reports.Take(), std::string());
    }
}

// A program's table command closes the cell editor the user had open; the
// table stays chosen in the document; Ctrl+X (nothing to cut) and Backspace
// after the table then delete it (into the undo list). The document no
// longer counts it as chosen: the caret stands in the document, keys move
// it, and undo brings the table back.
TEST(RDUndoTableFindings, ATableTakenOutOfTheDocumentIsNoLongerChosen)
{
    TReplayEditor e;
    FillWithTable(e, 2, 3);
    const std::string start = e.Rdf();
    e.Click(e.CellPoint(1, 0, 1));
    ASSERT_NE(e.CellEditor(), nullptr);
    {
        TRDEditRDData& data = e.Data();
        const int width = data.BeginItemModify(1);
        e.Table(1).InsertRows(0, 1, false, -1);
        data.EndItemModify(1, width);
        ReplaySettle();
    }
    ASSERT_EQ(e.CellEditor(), nullptr);
    e.Key(Qt::Key_X, Qt::ControlModifier);
    e.Key(Qt::Key_Backspace);
    ASSERT_EQ(e.Data().ItemCount(), 3) << "the table replaced by an empty line";
    EXPECT_EQ(e.Data().GetChosenItem(), nullptr);
    EXPECT_GE(e.Data().GetCaretItemNo(), 0);
    e.Key(Qt::Key_Left, Qt::ControlModifier);
    e.Type(QStringLiteral("x"));
    EXPECT_GE(e.Data().GetCaretItemNo(), 0);
    e.UndoAll();
    EXPECT_EQ(e.Rdf(), start);
}

// A program inserts rows and selects them while the caret stands in the
// text after the table: the table is chosen, the caret's line another.
// Enter cannot break a paragraph there (as nothing can be typed there); the
// caret moved up, a letter typed; nothing fails, and everything undoes and
// redoes exactly.
TEST(RDUndoTableFindings, EnterWhileAProgramSelectedRowsBreaksNothing)
{
    TReplayEditor e;
    FillWithTable(e, 2, 3);
    e.Key(Qt::Key_End, Qt::ControlModifier);
    e.Key(Qt::Key_Home);
    const std::string start = e.Rdf();
    TReplayReports reports;
    {
        TRDEditRDData& data = e.Data();
        const int width = data.BeginItemModify(1);
        e.Table(1).InsertRows(0, 1, true, 0);
        data.EndItemModify(1, width);
        ReplaySettle();
    }
    const std::string inserted = e.Rdf();
    e.Key(Qt::Key_Return);
    EXPECT_EQ(e.Rdf(), inserted) << "no paragraph broken";
    e.Key(Qt::Key_Up);
    e.Type(QStringLiteral("a"));
    const std::string edited = e.Rdf();
    EXPECT_EQ(reports.Take(), std::string());
    e.ExpectUndoAllRedoAll(start, edited);
}

// The whole document, a table in it, selected and replaced by pasted RTF
// that makes more paragraphs than it had; Undo brings the document back and
// lays out every line of it again: the last paragraph's line had kept the
// length of the last pasted one, so that a click in a cell and Delete put
// the caret past that paragraph's end and the letter typed then was
// refused as an undo error.
TEST(RDUndoTableFindings, UndoingAPasteOverEverythingLaysTheOldLinesOutAgain)
{
    TReplayEditor e;
    FillWithTable(e, 2, 3);
    const std::string start = e.Rdf();
    TReplayReports reports;
    e.Key(Qt::Key_End, Qt::ControlModifier);
    e.Key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"),
                  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 top\\par one\\par two\\par three\\par"
                  " four\\par tail\\par}");
    QApplication::clipboard()->setMimeData(mime);
    e.Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_GT(e.Data().ItemCount(), 3);
    e.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(e.Rdf(), start);
    TRDEditRDData& data = e.Data();
    for (int d = 0; d < data.DrawItems.Count(); ++d) {
        const TRDDrawLineInfo& line = *data.DrawItems[d];
        SCOPED_TRACE("line " + std::to_string(d) + " of item " + std::to_string(line.ItemNo));
        ASSERT_LT(line.ItemNo, data.ItemCount());
        if (data.ItemAt(line.ItemNo)->StyleNo >= 0)
            EXPECT_LE(line.Offs + line.Length - 1, data.ItemLengthOf(line.ItemNo));
        else
            EXPECT_EQ(line.Length, 0);
    }
    e.Click(e.CellPoint(1, 1, 0));
    e.CloseCellEditors();
    e.Key(Qt::Key_End, Qt::ControlModifier);
    e.Type(QStringLiteral("x"));
    EXPECT_EQ(e.Ed().GetItemText(e.Ed().GetItemCount() - 1), QByteArray("bx"));
    EXPECT_EQ(reports.Take(), std::string());
}

// Enter with Ctrl breaks at the caret and leaves the selected text alone;
// the selection it leaves is the caret. A table inserted after the text and
// selected with Ctrl+Shift+Left, or text selected with Shift+Left, then
// Ctrl+Shift+Enter and a text style as a program's toolbar applies it: the
// selection had kept its old positions, which the break had moved, and the
// style left the caret where no line has one ("Invalid caret position"
// thrown out of ApplyTextStyle).
TEST(RDUndoTableFindings, CtrlEnterOverASelectionLeavesTheCaretOnALine)
{
    struct TCase {
        const char* Name;
        bool Table;
        Qt::Key SelectKey;
        Qt::KeyboardModifiers SelectModifiers;
    };
    const TCase cases[] = {
        {"a table selected", true, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {"text selected", false, Qt::Key_Left, Qt::ShiftModifier},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TReplayEditor e;
        e.Ed().ClearDocument();
        e.Ed().AddTextInNewParagraph(QStringLiteral("Start."), 0, 0);
        e.Ed().FormatDocument();
        e.Key(Qt::Key_End, Qt::ControlModifier);
        const std::string start = e.Rdf();
        TReplayReports reports;
        if (c.Table) {
            ASSERT_TRUE(e.InsertTable(1, 3));
        }
        e.Key(c.SelectKey, c.SelectModifiers);
        ASSERT_TRUE(e.Data().DataSelectionExists());
        const int items = e.Data().ItemCount();
        e.Key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(e.Data().ItemCount(), items + 1) << "a line break at the caret, nothing deleted";
        EXPECT_FALSE(e.Data().DataSelectionExists());
        EXPECT_NO_THROW(e.Ed().ApplyTextStyle(0));
        ReplaySettle();
        e.Type(QStringLiteral("x"));
        const std::string edited = e.Rdf();
        EXPECT_NE(edited.find('x'), std::string::npos);
        EXPECT_EQ(reports.Take(), std::string());
        e.ExpectUndoAllRedoAll(start, edited);
    }
}
