// Undo and redo pressed by a user in a document with tables, by keyboard
// and mouse alone: Undo alternating with clicks out of the table gets back
// to the start one step a press; a new edit in a cell leaves nothing to
// redo; Undo with Ctrl held (hypertext live, its areas naming the cells'
// documents) frees cells those areas name; and a long seeded run of random
// steps (typing, links too, Enter, Backspace, the arrows and Tab, tables
// pasted into the document and into cells, clicks into cells and out of the
// table, Undo and Redo pressed while Ctrl is held and the mouse rests on a
// link) ends without a fault and undoes back to the start. The
// address-sanitized build runs them: there every access is checked.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RDEditScriptSupport.h"
#include "RDEditTestSupport.h"
#include "RDWindowClick.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

namespace {

// Posted events handled and closed editors freed, as the event loop would.
void UndoKeysSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What a document shows: its paragraphs ("/" between them), a link's text
// in braces, and each table as [cell|cell;cell|cell] with what its cells
// show (an edited cell's editor's document).
std::string UndoKeysDescribe(TCustomRDData& data)
{
    std::string text;
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRDItemInfo* item = data.ItemAt(i);
        if (i > 0 && !item->ContinuesPara())
            text += '/';
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
            text += '[';
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c) {
                    if (r > 0 || c > 0)
                        text += c > 0 ? '|' : ';';
                    if (TRDTableCellData* cell = table->GetCell(r, c))
                        text += UndoKeysDescribe(*cell->GetActiveData());
                }
            text += ']';
        } else if (item->StyleNo == esJump) {
            text += '{' + data.TextOfItem(i).toStdString() + '}';
        } else if (item->StyleNo >= 0) {
            text += data.TextOfItem(i).toStdString();
        }
    }
    return text;
}

// The sheet, made before the editor that uses it.
struct TUndoKeysSheetHolder {
    TEditTestSheet Sheet;
};

// The document: "a", a 2 x 3 table whose cells hold a word and a link, "b".
class TUndoKeysEditor : private TUndoKeysSheetHolder, public TTestEditor {
public:
    TUndoKeysEditor() : TTestEditor(&Sheet, 640, 480)
    {
        SetUndoLimit(-1);
        TRDEditRDData& data = Data();
        AddTextInNewParagraph(QStringLiteral("a"), esPlain, epNormal);
        auto table = std::make_unique<TRDTableItemInfo>(2, 3, &data);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                TRDTableCellData* cell = table->GetCell(r, c);
                cell->Clear();
                cell->AddTextConverted(QStringLiteral("r%1c%2 ").arg(r).arg(c).toLatin1(), esPlain, epNormal,
                                       TRDTag());
                cell->AddTextConverted("link", esJump, -1, TRDTag());
            }
        data.AddItem(QByteArray(), std::move(table));
        AddTextInNewParagraph(QStringLiteral("b"), esPlain, epNormal);
        FormatDocument();
    }

    // The tables the user sees: those of the document and, while a cell is
    // edited, those inside the cell's editor.
    std::vector<std::pair<TCustomRDFormattedData*, int>> Tables(TCustomRDFormattedData& in)
    {
        std::vector<std::pair<TCustomRDFormattedData*, int>> found;
        for (int i = 0; i < in.ItemCount(); ++i)
            if (dynamic_cast<TRDTableItemInfo*>(in.ItemAt(i)))
                found.emplace_back(&in, i);
        return found;
    }
    // The centre of cell (row, col) of the table at item i of data, in the
    // coordinates of this editor's viewport.
    bool CellPoint(TCustomRDFormattedData& data, int i, int row, int col, QPoint& point)
    {
        auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i));
        TRDTableCellData* cell = table ? table->GetCell(row, col) : nullptr;
        int x = 0, y = 0;
        if (!cell || !data.GetItemClientCoords(i, x, y))
            return false;
        point = QPoint(x + cell->Left + cell->Width / 2, y + cell->Top + cell->Height / 2);
        if (&data != &Data()) {
            // A table inside a cell editor: the editor lies in the viewport.
            TRDTableInplaceEdit* editor = OpenCellEditor();
            if (!editor)
                return false;
            point = viewport()->mapFromGlobal(editor->viewport()->mapToGlobal(point));
        }
        return viewport()->rect().contains(point);
    }
    // The cell editor open over a cell of a table of the document, if any.
    TRDTableInplaceEdit* OpenCellEditor()
    {
        for (auto [data, i] : Tables(Data())) {
            int row = -1, col = -1;
            if (TRDTableInplaceEdit* editor =
                    TableEditor(*static_cast<TRDTableItemInfo*>(data->ItemAt(i))).GetEditedCell(row, col))
                return editor;
        }
        return nullptr;
    }
    // Where a click lands in the document's own text (the first line of a
    // text item), outside every table.
    bool TextPoint(int pick, QPoint& point) { return EditScriptTextPoint(Data(), *viewport(), pick, point); }
    QWidget* Focused()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : this;
    }
};

// The clipboard holds a 2 x 2 table whose cells hold a link, as copied
// from another editor.
void CopyTableToClipboard()
{
    TEditTestSheet sheet;
    TTestEditor source(&sheet);
    TRDEditRDData& data = source.Data();
    auto table = std::make_unique<TRDTableItemInfo>(2, 2, &data);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            TRDTableCellData* cell = table->GetCell(r, c);
            cell->Clear();
            cell->AddTextConverted("go", esJump, epNormal, TRDTag());
        }
    data.AddItem(QByteArray(), std::move(table));
    source.FormatDocument();
    source.SelectAllItems();
    ASSERT_TRUE(source.CopySelectionDefault());
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-richdoc-rdf")));
}

// The mouse moved to point of view with no button held, as the window
// system reports it to the widget under the point.
void UndoKeysMove(QWidget* view, QPoint point, Qt::KeyboardModifiers keys)
{
    QWidget* target = view->childAt(point);
    if (!target)
        target = view;
    const QPoint global = view->mapToGlobal(point);
    QMouseEvent e(QEvent::MouseMove, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                  Qt::NoButton, keys);
    QApplication::sendEvent(target, &e);
}

// A drag with the left button from one point of view to another, each event
// given to the widget the window system would give it.
void UndoKeysDrag(QWidget* view, QPoint from, QPoint to)
{
    QWidget* target = view->childAt(from);
    if (!target)
        target = view;
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(view->mapToGlobal(from)));
    for (const QPoint point : {(from + to) / 2, to}) {
        QWidget* grabber = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : target;
        const QPoint global = view->mapToGlobal(point);
        QMouseEvent e(QEvent::MouseMove, QPointF(grabber->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grabber, &e);
    }
    QWidget* release = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : target;
    QTest::mouseRelease(release, Qt::LeftButton, {}, release->mapFromGlobal(view->mapToGlobal(to)));
}

// The editor shown, active and focused.
void UndoKeysShow(TUndoKeysEditor& ed)
{
    ed.show();
    QApplication::setActiveWindow(&ed);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
    ed.setFocus(Qt::OtherFocusReason);
    UndoKeysSettle();
}

struct TUndoTurnCase {
    const char* Name;
    int PressesPerTurn;
    bool SettleBeforeClick;  // the press handled before the click comes
};

}  // namespace

// Edits in cells, then Undo pressed and a click out of the table, in turn:
// every press takes one step back, also when the click (or the next press)
// comes before the cell editor that the press opened did its step; Redo
// comes back the same way.

TEST(RDTableUndoKeys, UndoAlternatingWithClicksOutOfTheTableGetsBackToTheStart)
{
    const TUndoTurnCase cases[] = {
        {"a press handled, then the click", 1, true},
        {"the click right after the press", 1, false},
        {"two presses right after each other, then the click", 2, false},
    };
    for (const TUndoTurnCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUndoKeysEditor ed;
        UndoKeysShow(ed);
        auto shown = [&] { return UndoKeysDescribe(ed.Data()); };
        const std::string start = shown();
        QPoint outside, cell;
        ASSERT_TRUE(ed.TextPoint(0, outside));
        auto typeInCell = [&](int row, int col, const QString& text, bool enter) {
            ASSERT_TRUE(ed.CellPoint(ed.Data(), 1, row, col, cell));
            ClickAsTheWindowSystemDoes(ed.viewport(), cell);
            UndoKeysSettle();
            ASSERT_NE(ed.OpenCellEditor(), nullptr);
            QTest::keyClicks(ed.Focused(), text);
            if (enter)
                QTest::keyClick(ed.Focused(), Qt::Key_Return);
        };
        // Eight steps: a typed character is a step of its own.
        typeInCell(0, 0, QStringLiteral("abc"), true);
        QTest::keyClicks(ed.Focused(), QStringLiteral("d"));
        typeInCell(1, 2, QStringLiteral("xy"), false);
        typeInCell(0, 1, QStringLiteral("q"), false);
        ClickAsTheWindowSystemDoes(ed.viewport(), outside);
        UndoKeysSettle();
        ASSERT_EQ(ed.OpenCellEditor(), nullptr);
        const std::string edited = shown();
        ASSERT_NE(edited, start);
        constexpr int Steps = 8;

        auto turns = [&](bool redo, const std::string& goal) {
            std::string now = shown();
            int presses = 0;
            while (now != goal && presses < Steps) {
                for (int p = 0; p < c.PressesPerTurn; ++p)
                    QTest::keyClick(ed.Focused(), Qt::Key_Z,
                                    redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
                presses += c.PressesPerTurn;
                if (c.SettleBeforeClick)
                    UndoKeysSettle();
                ClickAsTheWindowSystemDoes(ed.viewport(), outside);
                UndoKeysSettle();
                const std::string next = shown();
                EXPECT_NE(next, now) << (redo ? "redo" : "undo") << " press " << presses << " changed nothing";
                now = next;
            }
            EXPECT_EQ(now, goal);
            EXPECT_EQ(presses, Steps) << "one step a press";
        };
        turns(false, start);
        turns(true, edited);
    }
}

// A new edit in a cell after an undo there leaves nothing to redo: neither
// in the cell's editor nor in the document's lists (whose records would
// replay old steps into the changed cell).
TEST(RDTableUndoKeys, ANewEditInACellLeavesNothingToRedo)
{
    TUndoKeysEditor ed;
    UndoKeysShow(ed);
    QPoint outside, cell;
    ASSERT_TRUE(ed.TextPoint(0, outside));
    ASSERT_TRUE(ed.CellPoint(ed.Data(), 1, 1, 0, cell));
    auto clickAndSettle = [&](QPoint point) {
        ClickAsTheWindowSystemDoes(ed.viewport(), point);
        UndoKeysSettle();
    };
    clickAndSettle(cell);
    QTest::keyClicks(ed.Focused(), QStringLiteral("ab"));
    clickAndSettle(outside);
    QTest::keyClick(ed.Focused(), Qt::Key_Z, Qt::ControlModifier);
    UndoKeysSettle();
    clickAndSettle(outside);
    ASSERT_EQ(UndoKeysDescribe(ed.Data()), "a/[r0c0 {link}|r0c1 {link}|r0c2 {link};r1c0 {linak}|r1c1 {link}|r1c2 {link}]/b");
    clickAndSettle(cell);
    QTest::keyClicks(ed.Focused(), QStringLiteral("z"));
    clickAndSettle(outside);
    const std::string edited = UndoKeysDescribe(ed.Data());
    EXPECT_EQ(ed.Data().RedoList->Count(), 0);
    QTest::keyClick(ed.Focused(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    UndoKeysSettle();
    clickAndSettle(outside);
    EXPECT_EQ(UndoKeysDescribe(ed.Data()), edited);
}

// Ctrl held makes hypertext live: the document's list of link areas names
// the cells' documents, those of a row that Tab appended to a pasted table
// too (its empty cells take the link style of the row it copies), and the
// mouse rests on one of them. Undo with Ctrl still held takes the row away
// (its cells are freed) and lays the table out again; nothing of the freed
// cells may be read then, nor when the mouse moves on or leaves.
TEST(RDTableUndoKeys, UndoWithCtrlHeldFreesTheCellsALinkAreaNames)
{
    CopyTableToClipboard();
    TUndoKeysEditor ed;
    UndoKeysShow(ed);
    QTest::keyClick(ed.Focused(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(ed.Focused(), Qt::Key_V, Qt::ControlModifier);
    UndoKeysSettle();
    const auto tables = ed.Tables(ed.Data());
    ASSERT_EQ(tables.size(), 2u);
    const int pastedAt = tables[1].second;
    auto* table = static_cast<TRDTableItemInfo*>(ed.Data().ItemAt(pastedAt));
    const std::string pasted = UndoKeysDescribe(ed.Data());
    ASSERT_EQ(pasted, "a/[r0c0 {link}|r0c1 {link}|r0c2 {link};r1c0 {link}|r1c1 {link}|r1c2 {link}]/b/[{go}|{go};{go}|{go}]");
    QPoint outside, cell;
    ASSERT_TRUE(ed.TextPoint(0, outside));
    ASSERT_TRUE(ed.CellPoint(ed.Data(), pastedAt, 1, 1, cell));
    ClickAsTheWindowSystemDoes(ed.viewport(), cell);
    UndoKeysSettle();
    QTest::keyClick(ed.Focused(), Qt::Key_Tab);
    UndoKeysSettle();
    ASSERT_EQ(table->RowCount(), 3);
    ClickAsTheWindowSystemDoes(ed.viewport(), outside);
    UndoKeysSettle();
    ASSERT_EQ(ed.Focused(), &ed);

    QTest::keyPress(ed.Focused(), Qt::Key_Control, Qt::ControlModifier);
    // The six links of the first table, the four of the pasted one and the
    // two empty ones of its new row.
    const auto& jumps = ed.Data().JumpList;
    ASSERT_EQ(jumps.size(), 12u);
    const TRDJumpInfo* added = nullptr;
    for (const auto& j : jumps)
        if (!added || j->Top > added->Top)
            added = j.get();
    const QPoint link(added->Left + added->Width / 2 - ed.Data().GetHOffset(),
                      added->Top + added->Height / 2 - ed.Data().GetVOffset());
    UndoKeysMove(ed.viewport(), link, Qt::ControlModifier);
    QTest::keyClick(ed.Focused(), Qt::Key_Z, Qt::ControlModifier);
    UndoKeysSettle();
    EXPECT_EQ(table->RowCount(), 2);
    UndoKeysMove(ed.viewport(), link, Qt::ControlModifier);
    UndoKeysMove(ed.viewport(), outside, Qt::ControlModifier);
    QTest::keyRelease(ed.Focused(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(UndoKeysDescribe(ed.Data()), pasted);
}

// Cells selected with the mouse take the paragraph style, or a text
// conversion, that everything in them already has: nothing changes, so
// there is no undo step, and the redo history stays.
TEST(RDTableUndoKeys, TheStyleSelectedCellsAlreadyHaveIsNoUndoStep)
{
    auto keep = [](TCustomRichDocEdit*, int styleNo, int, bool, int& newStyleNo) { newStyleNo = styleNo; };
    const std::pair<const char*, std::function<void(TUndoKeysEditor&)>> applications[] = {
        {"their paragraph style", [](TUndoKeysEditor& ed) { ed.ApplyParaStyle(epNormal); }},
        {"a text conversion that keeps every style",
         [&](TUndoKeysEditor& ed) {
             ed.OnStyleConversion = keep;
             ed.ApplyStyleConversion(7);
         }},
    };
    for (const auto& [name, apply] : applications) {
        SCOPED_TRACE(name);
        TUndoKeysEditor ed;
        UndoKeysShow(ed);
        QPoint outside, from, to;
        ASSERT_TRUE(ed.TextPoint(0, outside));
        ClickAsTheWindowSystemDoes(ed.viewport(), outside);
        QTest::keyClick(ed.Focused(), Qt::Key_End);
        QTest::keyClicks(ed.Focused(), QStringLiteral("xy"));
        QTest::keyClick(ed.Focused(), Qt::Key_Z, Qt::ControlModifier);
        UndoKeysSettle();
        const std::string typed = UndoKeysDescribe(ed.Data());
        ASSERT_EQ(typed, "ax/[r0c0 {link}|r0c1 {link}|r0c2 {link};r1c0 {link}|r1c1 {link}|r1c2 {link}]/b");
        const int undoSteps = ed.Data().UndoList->Count();
        ASSERT_EQ(ed.Data().RedoList->Count(), 1);

        ASSERT_TRUE(ed.CellPoint(ed.Data(), 1, 0, 0, from));
        ASSERT_TRUE(ed.CellPoint(ed.Data(), 1, 1, 1, to));
        UndoKeysDrag(ed.viewport(), from, to);
        UndoKeysSettle();
        auto* table = static_cast<TRDTableItemInfo*>(ed.Data().ItemAt(1));
        ASSERT_TRUE(table->HasSelectionInside());
        apply(ed);
        UndoKeysSettle();
        EXPECT_EQ(UndoKeysDescribe(ed.Data()), typed);
        EXPECT_EQ(ed.Data().UndoList->Count(), undoSteps) << "no undo step";
        EXPECT_EQ(ed.Data().RedoList->Count(), 1) << "the redo history kept";
        QTest::keyClick(ed.Focused(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        UndoKeysSettle();
        EXPECT_EQ(UndoKeysDescribe(ed.Data()),
                  "axy/[r0c0 {link}|r0c1 {link}|r0c2 {link};r1c0 {link}|r1c1 {link}|r1c2 {link}]/b");
    }
}

TEST(RDTableUndoKeys, UndoAndRedoWithCtrlHeldAmongRandomTableEditsStaySound)
{
    CopyTableToClipboard();
    TUndoKeysEditor ed;
    UndoKeysShow(ed);
    const QByteArray start = RDFText(ed);

    std::mt19937 random(20240611u);
    auto chance = [&](int percent) { return int(random() % 100u) < percent; };
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(ed.Focused(), k, modifiers);
    };
    // Ctrl goes down first (the editor makes hypertext live), then the key
    // with Ctrl, then Ctrl comes up wherever the focus went meanwhile.
    auto withCtrl = [&](Qt::Key k, Qt::KeyboardModifiers more) {
        QTest::keyPress(ed.Focused(), Qt::Key_Control, Qt::ControlModifier);
        if (chance(50))
            UndoKeysSettle();
        // The mouse rests on a link while hypertext is live.
        if (const auto& jumps = ed.Data().JumpList; !jumps.empty() && chance(60)) {
            const TRDJumpInfo& j = *jumps[size_t(pick(int(jumps.size())))];
            UndoKeysMove(ed.viewport(),
                         QPoint(j.Left + j.Width / 2 - ed.Data().GetHOffset(), j.Top + j.Height / 2 - ed.Data().GetVOffset()),
                         Qt::ControlModifier);
        }
        QTest::keyClick(ed.Focused(), k, Qt::ControlModifier | more);
        if (chance(50))
            UndoKeysSettle();
        QTest::keyRelease(ed.Focused(), Qt::Key_Control, Qt::NoModifier);
    };

    constexpr int Steps = 3000;
    for (int step = 0; step < Steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int action = pick(100);
        if (action < 22) {
            key(Qt::Key(Qt::Key_A + pick(26)));
        } else if (action < 26) {
            // A link typed: the current style is hypertext for two letters.
            if (auto* editor = dynamic_cast<TCustomRichDocEdit*>(ed.Focused())) {
                editor->SetCurrentTextStyle(esJump);
                key(Qt::Key_L);
                key(Qt::Key_K);
                editor->SetCurrentTextStyle(esPlain);
            }
        } else if (action < 32) {
            key(Qt::Key_Return);
        } else if (action < 36) {
            key(Qt::Key_Backspace);
        } else if (action < 40) {
            static const Qt::Key Arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            key(Arrows[pick(4)]);
        } else if (action < 42) {
            key(Qt::Key_Tab);
        } else if (action < 46) {
            // A table pasted, while the document is not too large.
            if (ed.Data().ItemCount() < 120)
                key(Qt::Key_V, Qt::ControlModifier);
        } else if (action < 58) {
            // A click into a cell of a table of the document.
            const auto tables = ed.Tables(ed.Data());
            if (!tables.empty()) {
                const auto [data, i] = tables[size_t(pick(int(tables.size())))];
                auto* table = static_cast<TRDTableItemInfo*>(data->ItemAt(i));
                QPoint point;
                if (ed.CellPoint(*data, i, pick(table->RowCount()), pick(table->ColCount()), point))
                    ClickAsTheWindowSystemDoes(ed.viewport(), point);
            }
        } else if (action < 62) {
            // A click into a cell of a table inside the edited cell.
            if (TRDTableInplaceEdit* editor = ed.OpenCellEditor()) {
                const auto tables = ed.Tables(*editor->EditData());
                if (!tables.empty()) {
                    const auto [data, i] = tables[size_t(pick(int(tables.size())))];
                    auto* table = static_cast<TRDTableItemInfo*>(data->ItemAt(i));
                    QPoint point;
                    if (ed.CellPoint(*data, i, pick(table->RowCount()), pick(table->ColCount()), point))
                        ClickAsTheWindowSystemDoes(ed.viewport(), point);
                }
            }
        } else if (action < 70) {
            // A click into the document's text, out of every table.
            QPoint point;
            if (ed.TextPoint(pick(1000), point))
                ClickAsTheWindowSystemDoes(ed.viewport(), point);
        } else if (action < 88) {
            withCtrl(Qt::Key_Z, Qt::NoModifier);
        } else {
            withCtrl(Qt::Key_Z, Qt::ShiftModifier);
        }
        if (chance(70))
            UndoKeysSettle();
    }
    UndoKeysSettle();

    // Every step undone (Ctrl+Shift+Z is the editor's Redo above).
    QPoint outside;
    auto undoLeft = [&] {
        TRDTableInplaceEdit* editor = ed.OpenCellEditor();
        return ed.Data().UndoList->Count() > 0 || (editor && editor->EditData()->UndoList->Count() > 0);
    };
    int presses = 0;
    while (undoLeft() && presses < 20000) {
        withCtrl(Qt::Key_Z, Qt::NoModifier);
        UndoKeysSettle();
        ++presses;
    }
    if (ed.TextPoint(0, outside))
        ClickAsTheWindowSystemDoes(ed.viewport(), outside);
    UndoKeysSettle();
    EXPECT_FALSE(undoLeft()) << presses << " presses";
    EXPECT_EQ(RDFText(ed), start);
}
