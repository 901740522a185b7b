// Delete over a selection in a numbered list, pressed by a user in a shown
// editor: joining two items keeps the caret at the join (as it does without
// a list), and a selection that leaves a number before a table deletes
// without a failure reported by the key handler or raised to a caller of
// DeleteSelection; the caret never stands on a number. What the user then
// types lands where the caret is shown.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>
#include <string>

#include "EventGuard.h"
#include "RDEditTestSupport.h"
#include "items/RDMarkerItems.h"
#include "tables/RDTable.h"

namespace {

void ListDeleteSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The fixture sheet with a numbered list ("1.", "2.", ...) after its bullets.
struct TListDeleteSheet : TEditTestSheet {
    TListDeleteSheet()
    {
        TRDListInfo* list = ListStyles().Add();
        list->StyleName = QStringLiteral("Numbers");
        TRDListLevel level;
        level.ListType = TRDListType::rdlstDecimal;
        level.FormatString = "%0:s.";
        level.LeftIndent = 24;
        list->Levels = {level};
    }
    static constexpr int Numbers = 1;
};

// The paragraphs ("/" between them), a number as "#<counter>.", an empty
// text item as "_", a table as what its first cell holds in brackets.
std::string ListDeleteDescribe(TCustomRDData& data)
{
    std::string text;
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRDItemInfo* item = data.ItemAt(i);
        if (i > 0 && !item->ContinuesPara())
            text += '/';
        if (auto* marker = dynamic_cast<TRDMarkerItemInfo*>(item))
            text += "#" + std::to_string(marker->Counter) + ".";
        else if (auto* table = dynamic_cast<TRDTableItemInfo*>(item))
            text += "[" + ListDeleteDescribe(*table->GetCell(0, 0)) + "]";
        else if (item->StyleNo >= 0)
            text += data.TextOfItem(i).isEmpty() ? "_" : data.TextOfItem(i).toStdString();
    }
    return text;
}

// The documents of the tests.
enum class TListDeleteDoc {
    Plain,     // entry / entry / end
    Numbered,  // 1. entry / 2. entry / end
    InACell,   // 1. entry / 2. entry / a 1 x 2 table, "3. cell" in its first cell / end
};

// A shown, focused editor holding one of the documents.
class TListDeleteEditor : private TListDeleteSheet, public TTestEditor {
public:
    explicit TListDeleteEditor(TListDeleteDoc doc) : TTestEditor(static_cast<TListDeleteSheet*>(this), 400, 300)
    {
        SetUndoLimit(-1);
        TRDEditRDData& data = Data();
        for (int i = 0; i < 2; ++i) {
            if (doc != TListDeleteDoc::Plain) {
                data.AddItem(QByteArray(), new TRDMarkerItemInfo(&data, Numbers, 0, 1, false));
                AddTextToParagraph(QStringLiteral("entry"), esPlain);
            } else {
                AddTextInNewParagraph(QStringLiteral("entry"), esPlain, epNormal);
            }
        }
        if (doc == TListDeleteDoc::InACell) {
            auto table = std::make_unique<TRDTableItemInfo>(1, 2, &data);
            for (int c = 0; c < 2; ++c)
                table->GetCell(0, c)->Clear();
            TRDTableCellData* cell = table->GetCell(0, 0);
            cell->AddItem(QByteArray(), new TRDMarkerItemInfo(cell, Numbers, 0, 1, false));
            cell->AddTextConverted("cell", esPlain, -1, TRDTag());
            table->GetCell(0, 1)->AddTextConverted("x", esPlain, epNormal, TRDTag());
            data.AddItem(QByteArray(), std::move(table));
        }
        AddTextInNewParagraph(QStringLiteral("end"), esPlain, epNormal);
        Show();
    }
    void Show()
    {
        FormatDocument();
        show();
        QApplication::setActiveWindow(this);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        setFocus(Qt::OtherFocusReason);
        ListDeleteSettle();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(this, key, modifiers);
        ListDeleteSettle();
    }
    // A table of rows x cols inserted at the caret, as a program inserts one.
    void InsertTable(int rows, int cols)
    {
        ASSERT_TRUE(BeginInsertion());
        QByteArray oldText;
        Data().InsertItemAndShow(std::make_unique<TRDTableItemInfo>(rows, cols, &Data()), QByteArray(), oldText,
                                 false, false, true);
        EndInsertion();
        ListDeleteSettle();
    }
    std::string Shown() { return ListDeleteDescribe(Data()); }
    // The caret stands on a stop of a draw item that is not a number.
    bool CaretOffNumbers()
    {
        TRDEditRDData& d = Data();
        return d.CaretDrawItemNo >= 0 && d.CaretDrawItemNo < d.DrawItems.Count() && d.CaretCharPosNo >= 0
               && d.CaretCharPosNo < int(d.CharPositions.size())
               && d.ItemAt(d.DrawItems[d.CaretDrawItemNo]->ItemNo)->StyleNo != MarkerStyleNo;
    }
};

}  // namespace

// End on the first item, Shift+Right, Delete: the items join and the caret
// stays at the join, numbered or not, also when the numbers go on in a
// table cell (the whole document is laid out again); "a" goes between the
// two words, and the cell's number follows.
TEST(RDTableListDelete, JoiningTwoItemsKeepsTheCaretAtTheJoin)
{
    const struct {
        TListDeleteDoc Doc;
        const char* Joined;
        const char* Typed;
    } cases[] = {
        {TListDeleteDoc::Plain, "entryentry/end", "entryaentry/end"},
        {TListDeleteDoc::Numbered, "#1.entryentry/end", "#1.entryaentry/end"},
        {TListDeleteDoc::InACell, "#1.entryentry/[#2.cell]/end", "#1.entryaentry/[#2.cell]/end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Joined);
        const long failures = GuardedEventFailures;
        TListDeleteEditor ed(c.Doc);
        ed.Key(Qt::Key_Home, Qt::ControlModifier);
        ed.Key(Qt::Key_End);
        ed.Key(Qt::Key_Right, Qt::ShiftModifier);
        ed.Key(Qt::Key_Delete);
        EXPECT_EQ(ed.Shown(), c.Joined);
        EXPECT_TRUE(ed.CaretOffNumbers());
        ed.Key(Qt::Key_A, Qt::NoModifier);
        EXPECT_EQ(ed.Shown(), c.Typed);
        EXPECT_EQ(GuardedEventFailures, failures);
        EXPECT_TRUE(DrawItemsMatchFreshFormat(ed));
    }
}

// A table inserted into the second item (its text goes after the table and
// an empty item stays after the number), a selection from there to the
// table deleted, then a selection from there down deleted: by the Delete
// key (nothing reported) and by a program's DeleteSelection (nothing
// raised). The number keeps an item on its line; the caret never stands on
// a number; "a" goes into the second item.
TEST(RDTableListDelete, DeletingBeforeATableInAListReportsNothing)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "the Delete key" : "DeleteSelection");
        const long failures = GuardedEventFailures;
        TListDeleteEditor ed(TListDeleteDoc::Numbered);
        ed.Key(Qt::Key_Home, Qt::ControlModifier);
        ed.Key(Qt::Key_Down);
        ed.InsertTable(1, 2);
        ASSERT_EQ(ed.Shown(), "#1.entry/#2._/[_]/entry/end");
        ed.Key(Qt::Key_Up);
        ed.Key(Qt::Key_Right, Qt::ShiftModifier);
        ed.Key(Qt::Key_Delete);
        EXPECT_EQ(ed.Shown(), "#1.entry/#2._/[_]/entry/end");
        EXPECT_TRUE(ed.CaretOffNumbers());
        ed.Key(Qt::Key_Down, Qt::ShiftModifier);
        if (byKey)
            ed.Key(Qt::Key_Delete);
        else
            EXPECT_NO_THROW(ed.DeleteSelection());
        ListDeleteSettle();
        EXPECT_EQ(GuardedEventFailures, failures);
        EXPECT_TRUE(ed.CaretOffNumbers());
        EXPECT_EQ(ed.Shown(), "#1.entry/#2._/[_]/entry/end");
        ed.Key(Qt::Key_A, Qt::NoModifier);
        EXPECT_EQ(ed.Shown(), "#1.entry/#2.a/[_]/entry/end");
        EXPECT_EQ(GuardedEventFailures, failures);
        EXPECT_TRUE(DrawItemsMatchFreshFormat(ed));
    }
}

// A document that holds a number alone before a table, as the first line
// (as the deletion above once left it), laid out in full: the caret goes to
// the table's line, not onto the number, nothing is raised, and the arrows
// move on from there without a report.
TEST(RDTableListDelete, ALoneNumberBeforeATableNeverHoldsTheCaret)
{
    const long failures = GuardedEventFailures;
    TListDeleteEditor ed(TListDeleteDoc::Numbered);
    ed.ClearDocument();
    TRDEditRDData& data = ed.Data();
    data.AddItem(QByteArray(), new TRDMarkerItemInfo(&data, TListDeleteSheet::Numbers, 0, 1, false));
    data.AddItemAsIs(QByteArray(), std::make_unique<TRDTableItemInfo>(1, 2, &data));
    ed.AddTextInNewParagraph(QStringLiteral("end"), esPlain, epNormal);
    ASSERT_EQ(ed.Shown(), "#1./[_]/end");
    EXPECT_NO_THROW(ed.Show());
    EXPECT_TRUE(ed.CaretOffNumbers());
    ed.Key(Qt::Key_Right);
    ed.Key(Qt::Key_Left);
    EXPECT_TRUE(ed.CaretOffNumbers());
    EXPECT_EQ(GuardedEventFailures, failures);
}
