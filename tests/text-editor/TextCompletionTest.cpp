// The completion popup: placing on the screen, filtering, the list's keys,
// mouse and wheel, completion as one undo step, the editors' hooks, the
// popup forms of an editor and its hint popup.
#include "TextCompletion.h"
#include "TextEdit.h"
#include "TextEditCommandTable.h"
#include "TestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The part of the screen that panels leave free. The placing tests work out their points from it,
// so no screen size is written into them.
QRect CompletionDesk()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

// An editor shown with the keys, and a list popup attached to it.
class TextCompletionList : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(400, 200);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        ProcessEvents();
        popup.SetEditor(&editor);
        // The order counts in the tests below: "al" leaves alpha, alpine and also as shown items 0
        // to 2, and "also" keeps ItemList index 2 when it is the one item shown.
        popup.SetItemList({QStringLiteral("alpha"), QStringLiteral("alpine"), QStringLiteral("also"),
                           QStringLiteral("apple"), QStringLiteral("beta")});
    }

    // The line, the caret at a character, and the list opened by its shortcut.
    void OpenAt(const QString& line, int caretChar)
    {
        SetText(editor, {line});
        // Characters and lines of a BufferCoord count from 1, while Lines().Get counts from 0. In
        // "x al" the word starts at character 3, and 5 is the place after its last letter.
        editor.PlaceCaretCollapsed(BufferCoord(caretChar, 1));
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    }

    // Keys meant for an open list are sent to this widget, not to the editor; the list passes on
    // to the editor what changes the line.
    QWidget* Form() { return popup.Form(); }
    QString Line() const { return editor.Lines().Get(0); }

    TTextEdit editor;
    // Declared after the editor and so destroyed before it: the popup unhooks itself from an
    // editor that still exists.
    TTextCompletionProposal popup;
};

// ---------------------------------------------------------------- placing

TEST(TextCompletionPlacing, KeptOnTheScreenAtItsRightAndBottomEdges)
{
    const QRect desk = CompletionDesk();
    // One past the last column, and below it one past the last row; QRect::right() and bottom()
    // would give one less.
    const int right = desk.x() + desk.width();
    const int bottom = desk.y() + desk.height();
    TTextCompletionProposal popup;
    popup.SetItemList({QStringLiteral("first line of the hint"), QStringLiteral("second")});
    // The hint's size at a point where it fits.
    popup.ShowAt(QString(), desk.x() + 10, desk.y() + 10, ctHint);
    ASSERT_TRUE(popup.Visible());
    const QRect free = popup.Form()->geometry();
    const int w = free.width();
    const int h = free.height();
    EXPECT_EQ(free.topLeft(), QPoint(desk.x() + 10, desk.y() + 10));
    // A hint is as high as its items, two lines here, unlike a code list, whose height comes from
    // a set number of lines.
    EXPECT_EQ(h, 2 * popup.Form()->LineHeight() + 2 + 2 * popup.Margin());
    EXPECT_GT(w, 2 * popup.Margin() + 2);
    struct TPlaceCase {
        const char* name;
        QPoint at;
        QPoint expected;
    };
    // A popup that ends exactly at the edges stays where it was asked for. Past the right edge it
    // moves left until 5 pixels remain free; past the bottom it goes above the point with a gap of
    // 2. With a bottom of 1000 and a height of 40, a point at y 980 gives 980 - 40 - 2 = 938.
    const std::vector<TPlaceCase> cases = {
        {"fits", {right - w, bottom - h}, {right - w, bottom - h}},
        {"past the right edge", {right - w / 2, desk.y() + 20}, {right - w - 5, desk.y() + 20}},
        {"past the bottom", {desk.x() + 30, bottom - h / 2}, {desk.x() + 30, bottom - h / 2 - h - 2}},
        {"past both", {right - 1, bottom - 1}, {right - w - 5, bottom - 1 - h - 2}},
    };
    for (const TPlaceCase& c : cases) {
        // The hint is still open from the call before, so each case also checks that ShowAt moves
        // a popup already on the screen.
        popup.ShowAt(QString(), c.at.x(), c.at.y(), ctHint);
        EXPECT_EQ(popup.Form()->geometry(), QRect(c.expected, QSize(w, h))) << c.name;
    }
    popup.CancelPopup();
}

TEST(TextCompletionPlacing, ListSizeAndAListWiderThanTheScreen)
{
    const QRect desk = CompletionDesk();
    const int bottom = desk.y() + desk.height();
    TTextCompletionProposal popup;
    popup.SetItemList({QStringLiteral("one"), QStringLiteral("two")});
    popup.SetTitle(QStringLiteral("Title"));
    popup.ShowAt(QString(), desk.x() + 5, bottom - 10, ctCode);
    ASSERT_TRUE(popup.Visible());
    const TTextBaseCompletionProposalForm& form = *popup.Form();
    // Eight lines although the list has two items: the height follows the lines set for the
    // window, not the number of items. The title and the frame at both ends come on top.
    const int h = form.LineHeight() * 8 + form.TitleHeight() + 2 * TTextBaseCompletionProposalForm::FrameWidth();
    EXPECT_EQ(form.TitleHeight(), form.TitleTextHeight() + 4);
    // Opens above the point.
    EXPECT_EQ(form.geometry(), QRect(desk.x() + 5, bottom - 10 - h - 2, 260, h));
    popup.CancelPopup();
    // Never left of the screen.
    popup.SetWidth(desk.width() + 100);
    // Wider than the desk by 100, the list cannot fit. The offset used at the right edge in the
    // hint cases would put it at desk.x() - 105, so the left edge has to win.
    popup.ShowAt(QString(), desk.x() + 50, desk.y(), ctCode);
    EXPECT_EQ(popup.Form()->geometry().x(), desk.x());
    popup.CancelPopup();
}

// ---------------------------------------------------------------- showing nothing

TEST(TextCompletionShowing, NothingWithoutItemsOrWhenRefused)
{
    // All three kinds share these rules, so each gets a fresh popup without items or a handler
    // from the round before.
    for (TextCompletionType kind : {ctCode, ctHint, ctParams}) {
        TTextCompletionProposal popup;
        // There is nothing to show yet, whatever the typed text is.
        popup.ShowAt(QStringLiteral("a"), 10, 10, kind);
        EXPECT_FALSE(popup.Visible()) << int(kind);
        popup.SetItemList({QStringLiteral("abc")});
        // "abc" matches the typed "a", so it is the handler's refusal alone that keeps the popup
        // closed.
        popup.OnExecute = [](TextCompletionType, TTextBaseCompletionProposal*, QString&, int&, int&, bool& can) {
            can = false;
        };
        popup.ShowAt(QStringLiteral("a"), 10, 10, kind);
        EXPECT_FALSE(popup.Visible()) << int(kind);
    }
    // A list that nothing matches stays closed.
    TTextCompletionProposal popup;
    popup.SetItemList({QStringLiteral("abc")});
    // With the default options "x" filters "abc" out and no item is left. Without
    // scoLimitToMatchedText the list would open all the same, as the last case of the filter table
    // shows.
    popup.ShowAt(QStringLiteral("x"), 10, 10, ctCode);
    EXPECT_FALSE(popup.Visible());
    // OnExecute may move the point and change the text.
    popup.OnExecute = [](TextCompletionType, TTextBaseCompletionProposal*, QString& text, int& x, int& y, bool&) {
        // The list is filtered by the text the handler leaves behind: "x" would match nothing, "a"
        // keeps "abc". Leaving the last argument alone keeps the popup allowed.
        text = QStringLiteral("a");
        x = 40;
        y = 50;
    };
    popup.ShowAt(QStringLiteral("x"), 10, 10, ctCode);
    EXPECT_TRUE(popup.Visible());
    EXPECT_EQ(popup.Form()->pos(), QPoint(40, 50));
    EXPECT_EQ(popup.Form()->TypedText(), QStringLiteral("a"));
    popup.CancelPopup();
}

// ---------------------------------------------------------------- filtering

TEST(TextCompletionFiltering, Table)
{
    // One filter run: an empty insert means no insert list, shown holds the entries expected in
    // their order, and selected is an index into shown, not into items.
    struct TFilterCase {
        const char* name;
        QStringList items;
        QStringList insert;
        TTextCompletionOptions options;
        QString typed;
        QStringList shown;
        int selected;
    };
    const auto limit = CompletionOptionBit(scoLimitToMatchedText);
    const QStringList greek = {QStringLiteral("Alpha"), QStringLiteral("alpine"), QStringLiteral("beta")};
    // With the limit the entries that do not start with the typed text drop out; without it all of
    // them stay and the typed text just picks the selection, "bc" giving index 2 and an unmatched
    // "z" falling back to 0. The insert list case compares "ba" with "foo" and "bar" and shows the
    // item at the same index, "y". In the pretty text case the markup is skipped for the
    // comparison, so "bo" finds "bold", but the item is still listed with its markup.
    const std::vector<TFilterCase> cases = {
        {"any case", greek, {}, limit, QStringLiteral("al"), {QStringLiteral("Alpha"), QStringLiteral("alpine")}, 0},
        {"case-sensitive", greek, {}, TTextCompletionOptions(limit | CompletionOptionBit(scoCaseSensitive)),
         QStringLiteral("al"), {QStringLiteral("alpine")}, 0},
        {"locale, any case", greek, {}, TTextCompletionOptions(limit | CompletionOptionBit(scoAnsiStrings)),
         QStringLiteral("AL"), {QStringLiteral("Alpha"), QStringLiteral("alpine")}, 0},
        {"empty typed text shows all", greek, {}, limit, QString(), greek, 0},
        {"longer than the item", greek, {}, limit, QStringLiteral("betamax"), {}, 0},
        {"insert list compared", {QStringLiteral("\\color{clRed}x"), QStringLiteral("y")},
         {QStringLiteral("foo"), QStringLiteral("bar")},
         TTextCompletionOptions(limit | CompletionOptionBit(scoUseInsertList)), QStringLiteral("ba"),
         {QStringLiteral("y")}, 0},
        {"pretty text stripped", {QStringLiteral("\\style{+B}bold"), QStringLiteral("plain")}, {},
         TTextCompletionOptions(limit | CompletionOptionBit(scoUsePrettyText)), QStringLiteral("bo"),
         {QStringLiteral("\\style{+B}bold")}, 0},
        {"unlimited selects the first match", {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("bc")}, {},
         0, QStringLiteral("bc"), {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("bc")}, 2},
        {"unlimited without a match", {QStringLiteral("a"), QStringLiteral("bb")}, {}, 0, QStringLiteral("z"),
         {QStringLiteral("a"), QStringLiteral("bb")}, 0},
    };
    for (const TFilterCase& c : cases) {
        TTextCompletionProposal popup;
        popup.SetOptions(c.options);
        popup.SetItemList(c.items);
        popup.SetInsertList(c.insert);
        popup.ShowAt(c.typed, 10, 10, ctCode);
        EXPECT_EQ(popup.Form()->FilteredItems(), c.shown) << c.name;
        EXPECT_EQ(popup.Form()->SelectedItem(), c.selected) << c.name;
        // Whether the list opens follows from the expected entries: an empty result, as for
        // "betamax", must leave it closed, and its selection is then 0.
        EXPECT_EQ(popup.Visible(), !c.shown.isEmpty()) << c.name;
        popup.CancelPopup();
    }
}

TEST_F(TextCompletionList, FilterFollowsTypingAndFiresOnChange)
{
    std::vector<int> changes;
    // The handler collects the indices instead of checking them, since opening the list may fire
    // it too; the last one is what counts after the key.
    popup.OnChange = [&](TTextBaseCompletionProposal*, int index) { changes.push_back(index); };
    OpenAt(QStringLiteral("x al"), 5);
    ASSERT_TRUE(popup.Visible());
    // "x" and the blank take characters 1 and 2, so the word begins at 3.
    EXPECT_EQ(popup.CompletionStart(), 3);
    EXPECT_EQ(popup.Form()->FilteredItems(),
              QStringList({QStringLiteral("alpha"), QStringLiteral("alpine"), QStringLiteral("also")}));
    QTest::keyClick(Form(), Qt::Key_S);
    EXPECT_EQ(popup.Form()->FilteredItems(), QStringList({QStringLiteral("also")}));
    // The key went to the list, yet it must reach the editor's line as well as the filter.
    EXPECT_EQ(Line(), QStringLiteral("x als"));
    // The list's item 2 moved to the top: OnChange names its ItemList index.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), 2);
}

// ---------------------------------------------------------------- keys

TEST_F(TextCompletionList, KeysTable)
{
    // One key press for the list, with its modifiers.
    struct TKey {
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    // One run of keys on a freshly opened list. The line and the caret are checked in every case,
    // as a key may change them whether or not the list survives it.
    struct TKeyCase {
        const char* name;
        QString line;
        int caret;
        std::vector<TKey> keys;
        bool visible;
        int selected;  // checked while visible
        QString typed;  // checked while visible
        QString expectedLine;
        int expectedCaret;
    };
    const QString line = QStringLiteral("x al");
    // "al" shows three items, so the last index is 2, which Ctrl+Down, End and Page Down reach in
    // one step. In the two "past the word" cases the third key brings the caret from 5 to 2,
    // before the word's start at 3, and the list closes. Right at the line's end moves the caret
    // to 6, beyond the text, and closes it too. Completion replaces the whole word around the
    // caret: in "x alXY z" "alXY" gives way to "alpha", and the caret ends at 3 + 5 = 8.
    const std::vector<TKeyCase> cases = {
        {"down", line, 5, {{Qt::Key_Down}}, true, 1, QStringLiteral("al"), line, 5},
        {"down stops at the last", line, 5, {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}}, true, 2,
         QStringLiteral("al"), line, 5},
        {"up stops at the first", line, 5, {{Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_Up}}, true, 0,
         QStringLiteral("al"), line, 5},
        {"ctrl down, ctrl up", line, 5, {{Qt::Key_Down, Qt::ControlModifier}}, true, 2, QStringLiteral("al"), line, 5},
        {"end, home", line, 5, {{Qt::Key_End}, {Qt::Key_Home}}, true, 0, QStringLiteral("al"), line, 5},
        {"page down", line, 5, {{Qt::Key_PageDown}}, true, 2, QStringLiteral("al"), line, 5},
        {"page up", line, 5, {{Qt::Key_End}, {Qt::Key_PageUp}}, true, 0, QStringLiteral("al"), line, 5},
        {"escape", line, 5, {{Qt::Key_Escape}}, false, 0, {}, line, 5},
        {"backspace", line, 5, {{Qt::Key_Backspace}}, true, 0, QStringLiteral("a"), QStringLiteral("x a"), 4},
        {"backspace past the word", line, 5, {{Qt::Key_Backspace}, {Qt::Key_Backspace}, {Qt::Key_Backspace}}, false,
         0, {}, QStringLiteral("x"), 2},
        {"left", line, 5, {{Qt::Key_Left}}, true, 0, QStringLiteral("a"), line, 4},
        {"left past the word", line, 5, {{Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Left}}, false, 0, {}, line, 2},
        {"right takes a character", QStringLiteral("x alp"), 5, {{Qt::Key_Right}}, true, 0, QStringLiteral("alp"),
         QStringLiteral("x alp"), 6},
        {"right at the end cancels", line, 5, {{Qt::Key_Right}}, false, 0, {}, line, 6},
        {"delete", QStringLiteral("x alq"), 5, {{Qt::Key_Delete}}, true, 0, QStringLiteral("al"), line, 5},
        {"a letter narrows", line, 5, {{Qt::Key_P}}, true, 0, QStringLiteral("alp"), QStringLiteral("x alp"), 6},
        {"enter completes", line, 5, {{Qt::Key_Return}}, false, 0, {}, QStringLiteral("x alpha"), 8},
        {"tab completes the selected", line, 5, {{Qt::Key_Down}, {Qt::Key_Tab}}, false, 0, {},
         QStringLiteral("x alpine"), 9},
        {"space completes, then is typed", line, 5, {{Qt::Key_Space}}, false, 0, {}, QStringLiteral("x alpha "), 9},
        // "." ends the word and triggers the list again after itself.
        {"end character completes and triggers", line, 5, {{Qt::Key_Period}}, true, 0, QString(),
         QStringLiteral("x alpha."), 9},
        {"other character cancels", line, 5, {{Qt::Key_BraceLeft}}, false, 0, {}, QStringLiteral("x al{"), 6},
        {"completes the whole word at the caret", QStringLiteral("x alXY z"), 5, {{Qt::Key_Return}}, false, 0, {},
         QStringLiteral("x alpha z"), 8},
    };
    // Editor and popup are shared by the cases; OpenAt sets line and caret anew, so no case builds
    // on the text of the one before.
    for (const TKeyCase& c : cases) {
        OpenAt(c.line, c.caret);
        ASSERT_TRUE(popup.Visible()) << c.name;
        for (const TKey& k : c.keys)
            QTest::keyClick(Form(), static_cast<Qt::Key>(k.key), k.mods);
        EXPECT_EQ(popup.Visible(), c.visible) << c.name;
        // The selection and the typed text mean something only while the list is up. A list closed
        // against expectation has been reported by the check above and is not reported twice more.
        if (c.visible && popup.Visible()) {
            EXPECT_EQ(popup.Form()->SelectedItem(), c.selected) << c.name;
            EXPECT_EQ(popup.Form()->TypedText(), c.typed) << c.name;
        }
        EXPECT_EQ(Line(), c.expectedLine) << c.name;
        EXPECT_EQ(editor.CaretPos(), BufferCoord(c.expectedCaret, 1)) << c.name;
        // Several cases end with the list open, and the next one has to start from a closed list.
        popup.CancelPopup();
    }
}

// ---------------------------------------------------------------- completion

TEST_F(TextCompletionList, CompletionIsOneUndoStep)
{
    SetText(editor, {QStringLiteral("say hel")});
    // "say hel" has seven characters, so 8 is the place after the last one.
    editor.PlaceCaretCollapsed(BufferCoord(8, 1));
    // Typed by the user: the list opens on what was typed.
    editor.DispatchEditorCommand(ecChar, QChar(u'l'));
    popup.SetItemList({QStringLiteral("hello"), QStringLiteral("help")});
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup.Visible());
    EXPECT_EQ(popup.Form()->TypedText(), QStringLiteral("hell"));
    QTest::keyClick(Form(), Qt::Key_Return);
    EXPECT_EQ(Line(), QStringLiteral("say hello"));
    // The word starts at character 5, after "say ", and "hello" has five letters: 5 + 5 = 10.
    EXPECT_EQ(editor.CaretPos(), BufferCoord(10, 1));
    EXPECT_FALSE(editor.SelectionAvailable());
    // Taking out "hell" and putting in "hello" must count as one step: a single undo brings back
    // the typed word, not a line with the word missing.
    editor.Undo();
    EXPECT_EQ(Line(), QStringLiteral("say hell"));
    editor.Redo();
    EXPECT_EQ(Line(), QStringLiteral("say hello"));
    // The first undo takes back the completion again, the second the letter typed before it, which
    // shows that the two were recorded as separate steps.
    editor.Undo();
    editor.Undo();
    EXPECT_EQ(Line(), QStringLiteral("say hel"));
}

TEST_F(TextCompletionList, OnCodeCompletionChangesTheValue)
{
    QString after;
    int afterIndex = -1;
    // The handler gets the chosen value by reference, before it is inserted, and may rewrite it.
    popup.OnCodeCompletion = [](TTextBaseCompletionProposal*, QString& value, TShiftState, int, QChar) {
        value = value.toUpper() + QStringLiteral("()");
    };
    // Called with the value as it was inserted, after the first handler's change.
    popup.OnAfterCodeCompletion = [&](TTextBaseCompletionProposal*, const QString& value, TShiftState, int index,
                                      QChar) {
        after = value;
        afterIndex = index;
    };
    OpenAt(QStringLiteral("x al"), 5);
    QTest::keyClick(Form(), Qt::Key_Down);
    QTest::keyClick(Form(), Qt::Key_Return);
    EXPECT_EQ(Line(), QStringLiteral("x ALPINE()"));
    // "ALPINE()" has eight characters and starts at 3, so the caret stands at 11: it follows the
    // changed value, not the item's own length.
    EXPECT_EQ(editor.CaretPos(), BufferCoord(11, 1));
    EXPECT_EQ(after, QStringLiteral("ALPINE()"));
    // Down moved the selection from alpha to alpine, which has index 1 both among the shown items
    // and in ItemList.
    EXPECT_EQ(afterIndex, 1);
    // A value equal to the word changes nothing and records nothing.
    popup.OnCodeCompletion = [](TTextBaseCompletionProposal*, QString& value, TShiftState, int, QChar) {
        value = QStringLiteral("al");
    };
    OpenAt(QStringLiteral("x al"), 5);
    QTest::keyClick(Form(), Qt::Key_Return);
    EXPECT_EQ(Line(), QStringLiteral("x al"));
    // The completion above was recorded in this same editor, so the check also relies on SetText,
    // called by OpenAt, emptying the undo history.
    EXPECT_FALSE(editor.CanUndo());
}

TEST_F(TextCompletionList, InsertListAndEndCharacterRules)
{
    // One insertion: options, the line with the caret at its end, the keys sent to the list and
    // the line they must leave.
    struct TInsertCase {
        const char* name;
        TTextCompletionOptions options;
        QString line;
        std::vector<int> keys;
        QString expected;
    };
    // No limit to the matched text here, so all five items stay listed; the next set adds the
    // limit.
    const auto insert = TTextCompletionOptions(CompletionOptionBit(scoUseInsertList) |
                                               CompletionOptionBit(scoCompleteWithEnter));
    const auto limited = TTextCompletionOptions(insert | CompletionOptionBit(scoLimitToMatchedText));
    // For "als" the first match is item 2 in the full list, so Down goes on to item 3, apple. In
    // the limited list "also" is shown item 0, and looking up entry 0 would wrongly insert
    // "alpha()"; the index has to be the item's own.
    const std::vector<TInsertCase> cases = {
        // "als" shows item 2 alone, first: its entry is taken by its own index.
        {"limited: by the item's index", limited, QStringLiteral("x als"), {Qt::Key_Return},
         QStringLiteral("x also()")},
        // Unlimited, every item shows and the first match is selected.
        {"unlimited: by the shown index", insert, QStringLiteral("x als"), {Qt::Key_Return},
         QStringLiteral("x also()")},
        {"unlimited, moved on", insert, QStringLiteral("x als"), {Qt::Key_Down, Qt::Key_Return},
         QStringLiteral("x apple()")},
        // Without end-character completion the word stays, the character follows.
        {"end character refused", limited, QStringLiteral("x al"), {Qt::Key_Down, Qt::Key_ParenLeft},
         QStringLiteral("x al(")},
        {"end character completes", TTextCompletionOptions(limited | CompletionOptionBit(scoEndCharCompletion)),
         QStringLiteral("x al"), {Qt::Key_Down, Qt::Key_ParenLeft}, QStringLiteral("x alpine()(")},
    };
    // Entry i belongs to item i of the list made in SetUp. With scoUseInsertList these entries are
    // also what the typed text is compared with, so "als" is held against "also()".
    popup.SetInsertList({QStringLiteral("alpha()"), QStringLiteral("alpine()"), QStringLiteral("also()"),
                         QStringLiteral("apple()"), QStringLiteral("beta()")});
    for (const TInsertCase& c : cases) {
        // This replaces the whole set of options, so a case names every bit it needs. The last two
        // differ in scoEndCharCompletion alone: without it the typed parenthesis follows "al",
        // with it the parenthesis follows the inserted "alpine()".
        popup.SetOptions(c.options);
        // The caret goes behind the last character: "x als" has five, which gives 6.
        OpenAt(c.line, static_cast<int>(c.line.size()) + 1);
        ASSERT_TRUE(popup.Visible()) << c.name;
        for (int key : c.keys)
            QTest::keyClick(Form(), static_cast<Qt::Key>(key));
        EXPECT_EQ(Line(), c.expected) << c.name;
        popup.CancelPopup();
    }
}

// ---------------------------------------------------------------- mouse and wheel

TEST_F(TextCompletionList, ClickSelectsWhereDrawnAndDoubleClickCompletes)
{
    OpenAt(QStringLiteral("x al"), 5);
    TTextBaseCompletionProposalForm& form = *popup.Form();
    ASSERT_TRUE(form.isVisible());
    const QRect client = form.contentsRect();
    // The middle of a shown row in the form's own coordinates: inside the frame, below the title,
    // then whole lines and half a line. Without a title and with lines of 16 pixels, row 2 is hit
    // 2 * 16 + 8 = 40 pixels below the top.
    auto itemCentre = [&](int row) {
        return QPoint(client.left() + 20, client.top() + form.TitleHeight() + row * form.LineHeight() +
                                              form.LineHeight() / 2);
    };
    // Three items are shown in a window of eight lines, so row 2 is the last item and row 5 an
    // empty line still inside the form.
    QTest::mouseClick(&form, Qt::LeftButton, Qt::NoModifier, itemCentre(2));
    EXPECT_EQ(form.SelectedItem(), 2);
    // Below the last item: nothing.
    QTest::mouseClick(&form, Qt::LeftButton, Qt::NoModifier, itemCentre(5));
    EXPECT_EQ(form.SelectedItem(), 2);
    // The double click completes and hides the list; the button's release
    // then reaches the editor, under the pointer once the list is gone (the
    // test's double click itself sends no release).
    const QPoint at = itemCentre(1);
    // The selection is at row 2 by now, so completing "alpine" proves that the double click takes
    // the row under the pointer.
    QTest::mouseDClick(&form, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(popup.Visible());
    EXPECT_EQ(Line(), QStringLiteral("x alpine"));
    // The hidden form still knows its place on the screen, so the point can be carried over into
    // the editor's coordinates.
    QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, editor.mapFromGlobal(form.mapToGlobal(at)));
    // A button still counted as pressed would carry over into the tests that follow in the same
    // process.
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}

TEST_F(TextCompletionList, WheelStepsKeepRemaindersAndStopAtTheEnds)
{
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("item%1").arg(i, 2, 10, QLatin1Char('0'));
    popup.SetItemList(many);
    // After the blank there is no word, so the typed text is empty and all 30 items are listed.
    OpenAt(QStringLiteral("x "), 3);
    TTextBaseCompletionProposalForm& form = *popup.Form();
    ASSERT_EQ(form.FilteredItems().size(), 30);
    const int visible = form.VisibleLines();
    // One wheel step moves by the desktop's number of lines, but by no more than the window shows.
    const int lines = std::min(QApplication::wheelScrollLines(), visible);
    // Qt counts 120 for one notch of a wheel, and a negative delta turns it down. The event is
    // sent directly, so the form has handled it when the call returns.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF at(form.contentsRect().center());
        QWheelEvent e(at, form.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(&form, &e);
    };
    struct TWheelCase {
        const char* name;
        int delta;
        Qt::KeyboardModifiers mods;
        int expected;
    };
    // The order matters, as each case goes on from the selection and the remainder the last one
    // left. With 3 lines a step and 8 visible, the selection goes 3, 3, 6, 14, 29, 0: the first
    // half step of 60 is kept and makes a whole one with the second. Forty steps go past either
    // end of the 30 items even at one line a step, so the last two cases test the stops.
    const std::vector<TWheelCase> cases = {
        {"one step down", -120, Qt::NoModifier, lines},
        {"half a step: nothing yet", -60, Qt::NoModifier, lines},
        {"the other half", -60, Qt::NoModifier, 2 * lines},
        {"with ctrl: a window of lines", -120, Qt::ControlModifier, 2 * lines + visible},
        {"far down: the last", -120 * 40, Qt::NoModifier, 29},
        {"far up: the first", 120 * 40, Qt::NoModifier, 0},
    };
    for (const TWheelCase& c : cases) {
        wheel(c.delta, c.mods);
        EXPECT_EQ(form.SelectedItem(), c.expected) << c.name;
        // The selection stays in the window.
        EXPECT_GE(form.SelectedItem(), form.ScrollPosition()) << c.name;
        // The window covers the items from ScrollPosition() up to, but not including,
        // ScrollPosition() + visible.
        EXPECT_LT(form.SelectedItem(), form.ScrollPosition() + visible) << c.name;
        EXPECT_EQ(form.ScrollBar()->value(), form.ScrollPosition()) << c.name;
    }
}

TEST_F(TextCompletionList, ResizingKeepsWholeItemsAndIsRememberedOnClose)
{
    OpenAt(QStringLiteral("x "), 3);
    TTextBaseCompletionProposalForm& form = *popup.Form();
    const int lh = form.LineHeight();
    const int frame = 2 * TTextBaseCompletionProposalForm::FrameWidth();
    // Room for three and a half lines; the form has to drop the half, so that no item is cut off.
    form.resize(300, 3 * lh + frame + lh / 2);
    EXPECT_EQ(form.height(), 3 * lh + frame);
    EXPECT_EQ(form.VisibleLines(), 3);
    // Fewer lines than items: the bar scrolls over the rest.
    EXPECT_TRUE(form.ScrollBar()->isEnabled());
    // Five items with three shown leave the top line three places: 0, 1 and 2.
    EXPECT_EQ(form.ScrollBar()->maximum(), 5 - 3);
    // Moving the bar takes the selection along into the shown lines.
    form.ScrollBar()->setValue(2);
    // Items 2 to 4 are shown now, so the selection, until here at 0, is pulled to the first of
    // them.
    EXPECT_EQ(form.ScrollPosition(), 2);
    EXPECT_EQ(form.SelectedItem(), 2);
    form.ScrollBar()->setValue(0);
    // Back at the top items 0 to 2 are shown. Item 2 is still among them, so the selection stays;
    // the same holds for items 1 to 3 below.
    EXPECT_EQ(form.SelectedItem(), 2);
    form.ScrollBar()->setValue(1);
    EXPECT_EQ(form.SelectedItem(), 2);
    QTest::keyClick(&form, Qt::Key_Escape);
    // Asked of the popup and not of the form: closing has copied the size the form was given into
    // the popup's settings.
    EXPECT_EQ(popup.Width(), 300);
    EXPECT_EQ(popup.NbLinesInWindow(), 3);
}

// ---------------------------------------------------------------- editor hooks

TEST_F(TextCompletionList, ListTakesTheKeysForTheEditor)
{
    // Counts the popups that take the editor's keys; parameter lists and hints are shown without
    // being counted.
    EXPECT_EQ(editor.PopupFormCount(), 0);
    EXPECT_FALSE(editor.ShowCaretUnfocused());
    OpenAt(QStringLiteral("x al"), 5);
    ASSERT_TRUE(popup.Visible());
    EXPECT_EQ(editor.PopupFormCount(), 1);
    // The editor had the keys: its caret keeps showing meanwhile.
    EXPECT_TRUE(editor.ShowCaretUnfocused());
    // Focusing the editor, also by a click on it, gives the keys to the list.
    editor.SetFocus();
    // Focus changes may be settled by events, so these run before the focus is looked at.
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), Form());
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, editor.rect().center());
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), Form());
    QTest::keyClick(Form(), Qt::Key_Escape);
    ProcessEvents();
    // Closing has to undo all that opening set up: the form is no longer counted, the caret is
    // back to its usual rule and the editor has the focus again.
    EXPECT_EQ(editor.PopupFormCount(), 0);
    EXPECT_FALSE(editor.ShowCaretUnfocused());
    EXPECT_EQ(QApplication::focusWidget(), &editor);
}

TEST_F(TextCompletionList, UnfocusedCaretIsDrawnOnlyWhenAsked)
{
    // The caret between two blanks: no ink of a letter beside it.
    SetText(editor, {QStringLiteral("a    b")});
    editor.PlaceCaretCollapsed(BufferCoord(3, 1));
    // A second window takes the focus, so the editor's caret would normally be hidden.
    QWidget other;
    other.show();
    other.activateWindow();
    other.setFocus();
    ProcessEvents();
    ASSERT_FALSE(editor.hasFocus());
    const QPoint caret = editor.DisplayPosToPixels(editor.BufferToDisplayPos(editor.CaretPos()));
    // Half a row down in the caret's own column, which is blank unless the caret is drawn.
    const QPoint probe(caret.x(), caret.y() + editor.RowHeight() / 2);
    // grab() paints the editor anew at each call, so a changed setting shows without waiting for a
    // repaint.
    auto caretInk = [&] { return editor.grab().toImage().pixelColor(probe) == QColor(Qt::black); };
    EXPECT_FALSE(caretInk());
    editor.SetShowCaretUnfocused(true);
    EXPECT_TRUE(caretInk());
    editor.SetShowCaretUnfocused(false);
    EXPECT_FALSE(caretInk());
}

TEST_F(TextCompletionList, ReadOnlyEditorOpensNoList)
{
    editor.SetReadOnly(true);
    // The text is set and the shortcut pressed as in the other tests; that the editor is read-only
    // is the one difference that keeps the list closed.
    OpenAt(QStringLiteral("x al"), 5);
    EXPECT_FALSE(popup.Visible());
}

TEST_F(TextCompletionList, TimerFollowsTriggerCharacters)
{
    EXPECT_EQ(popup.Timer(), nullptr);
    // Added to the options in force; the timer exists just as long as this bit is set.
    popup.SetOptions(TTextCompletionOptions(popup.Options() | CompletionOptionBit(scoUseBuiltInTimer)));
    ASSERT_NE(popup.Timer(), nullptr);
    EXPECT_EQ(popup.Timer()->interval(), 1000);
    popup.SetTimerInterval(300);
    // A new interval must reach the timer that already exists, not just one made later.
    EXPECT_EQ(popup.Timer()->interval(), 300);
    EXPECT_FALSE(popup.Timer()->isActive());
    // One character typed, then commands, and whether the timer runs at the end.
    struct TTimerCase {
        const char* name;
        std::vector<TTextEditorCommand> commands;  // after typing the character
        QChar typed;
        bool active;
    };
    const std::vector<TTimerCase> cases = {
        {"trigger starts it", {}, QChar(u'.'), true},
        {"another character stops it", {}, QChar(u'a'), false},
        {"a command stops it", {ecRight}, QChar(u'.'), false},
    };
    for (const TTimerCase& c : cases) {
        SetText(editor, {QStringLiteral("obj")});
        editor.PlaceCaretCollapsed(BufferCoord(4, 1));
        // For a character other than the trigger, a period is typed first to start the timer;
        // otherwise the case would pass with a timer that had never run.
        if (c.typed != QChar(u'.'))
            QTest::keyClick(&editor, '.');
        QTest::keyClicks(&editor, QString(c.typed));
        for (TTextEditorCommand command : c.commands)
            editor.DispatchEditorCommand(command, QChar());
        EXPECT_EQ(popup.Timer()->isActive(), c.active) << c.name;
    }
    popup.SetOptions(TextCompletionDefaultOptions);
    // Taking the bit away removes the timer altogether instead of merely stopping it.
    EXPECT_EQ(popup.Timer(), nullptr);
}

TEST_F(TextCompletionList, ParameterKindFollowsCommandsAndClosesOnEscape)
{
    // The item here is a line of parameters to read, not a word to insert, and the shortcut opens
    // it as this kind.
    popup.SetDefaultType(ctParams);
    popup.SetItemList({QStringLiteral("int count, const char* text")});
    OpenAt(QStringLiteral("f("), 3);
    ASSERT_TRUE(popup.Visible());
    // It shows without taking the keys.
    EXPECT_EQ(editor.PopupFormCount(), 0);
    EXPECT_TRUE(popup.Form()->testAttribute(Qt::WA_ShowWithoutActivating));
    editor.DispatchEditorCommand(ecChar, QChar(u'1'));
    // The item does not start with "1", yet it stays: typing an argument must not filter the
    // parameters away.
    EXPECT_TRUE(popup.Visible());
    EXPECT_EQ(Line(), QStringLiteral("f(1"));
    // Character 27 is Escape. The editor keeps the keys with this kind, so Escape arrives as a
    // typed character.
    editor.DispatchEditorCommand(ecChar, QChar(27));
    EXPECT_FALSE(popup.Visible());
    // The editor losing the focus closes it, and so does gaining it back.
    OpenAt(QStringLiteral("f("), 3);
    ASSERT_TRUE(popup.Visible());
    editor.clearFocus();
    ProcessEvents();
    EXPECT_FALSE(popup.Visible());
    editor.activateWindow();
    editor.setFocus();
    ProcessEvents();
    // Without the focus here, clearing it below would lose nothing and the last check would test
    // nothing.
    ASSERT_TRUE(editor.hasFocus());
    OpenAt(QStringLiteral("f("), 3);
    ASSERT_TRUE(popup.Visible());
    // No events are run between losing the focus and gaining it, so the popup has to close within
    // these two calls.
    editor.clearFocus();
    editor.setFocus();
    EXPECT_FALSE(popup.Visible());
}

TEST_F(TextCompletionList, AttachingHooksTheEditorAndDetachingUnhooksIt)
{
    EXPECT_EQ(popup.EditorsCount(), 1);
    // SetUp has attached the popup, which put one handler for keys pressed and one for characters
    // typed into the editor.
    EXPECT_EQ(editor.KbdHandler().KeyDownCount(), 1);
    EXPECT_EQ(editor.KbdHandler().KeyPressCount(), 1);
    // Attached once only.
    popup.AttachEditor(&editor);
    // A second handler of the same popup would have it handle each key twice.
    EXPECT_EQ(editor.KbdHandler().KeyDownCount(), 1);
    OpenAt(QStringLiteral("x al"), 5);
    ASSERT_TRUE(popup.Visible());
    // Detached while the list is open: the list must close too, as it has no editor left to
    // complete in.
    popup.SetEditor(nullptr);
    EXPECT_FALSE(popup.Visible());
    EXPECT_EQ(popup.EditorsCount(), 0);
    EXPECT_EQ(editor.KbdHandler().KeyDownCount(), 0);
    EXPECT_EQ(editor.KbdHandler().KeyPressCount(), 0);
    // A detached editor's shortcut opens nothing.
    OpenAt(QStringLiteral("x al"), 5);
    EXPECT_FALSE(popup.Visible());
    {
        TTextCompletionProposal second;
        second.AttachEditor(&editor);
        // The fixture's popup is unhooked by now, so the one handler counted belongs to the second
        // popup, and it must go when that popup is destroyed at the end of the block.
        EXPECT_EQ(editor.KbdHandler().KeyDownCount(), 1);
    }
    EXPECT_EQ(editor.KbdHandler().KeyDownCount(), 0);
}

TEST(TextCompletionEditors, AnEditorFreedFirstLeavesThePopupSound)
{
    TTextCompletionProposal popup;
    popup.SetItemList({QStringLiteral("alpha")});
    // Held by a pointer, so that the editor can be destroyed in the middle of the test while the
    // popup lives on.
    auto editor = std::make_unique<TTextEdit>();
    editor->show();
    popup.SetEditor(editor.get());
    SetText(*editor, {QStringLiteral("al")});
    editor->PlaceCaretCollapsed(BufferCoord(3, 1));
    QTest::keyClick(editor.get(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup.Visible());
    // Freed with the list still open. The popup must forget the editor both as its current one and
    // in its list of attached ones, or a later key would reach freed memory.
    editor.reset();
    EXPECT_EQ(popup.EditorsCount(), 0);
    EXPECT_EQ(popup.Editor(), nullptr);
    EXPECT_FALSE(popup.Visible());
    // The keys of a list without an editor do nothing harmful.
    popup.ShowAt(QString(), 0, 0, ctCode);
    // Return would normally complete; with no editor to write into, it just closes the list.
    QTest::keyClick(popup.Form(), Qt::Key_Return);
    EXPECT_FALSE(popup.Visible());
}

// ---------------------------------------------------------------- the editor's hint

TEST(TextCompletionHint, MadeWithTheEditor)
{
    TTextEdit editor;
    TTextCompletionProposal& hint = editor.HintPopup();
    // The two types differ here: the hint is displayed as ctHint while its default type stays
    // ctCode.
    EXPECT_EQ(hint.DefaultType(), ctCode);
    EXPECT_EQ(hint.DisplayType(), ctHint);
    EXPECT_EQ(hint.TimerInterval(), 500);
    EXPECT_EQ(hint.ClBackground(), clInfoBk);
    EXPECT_EQ(hint.Options(), TextCompletionDefaultOptions);
    EXPECT_FALSE(hint.Visible());
    EXPECT_FALSE(editor.HintPopupShowing());
}

TEST(TextCompletionHint, ShowsWithoutTakingTheKeysAndAnyCommandClosesIt)
{
    TTextEdit editor;
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    ProcessEvents();
    SetText(editor, {QStringLiteral("abc def"), QStringLiteral("ghi")});
    TFont font = editor.Font();
    // Changed before the hint is shown, so the checks below tell whether the hint takes over the
    // editor's present font.
    font.Size = 14;
    editor.SetFont(font);
    // Commands of different sorts: moving the caret, typing, deleting, selecting, scrolling,
    // undoing and one from the user range. The hint has to close on each, whether or not the
    // command changes the text.
    const std::vector<TTextEditorCommand> commands = {ecRight, ecChar, ecDeleteLastChar, ecSelectAll, ecScrollDown,
                                                      ecUndo, ecUserFirst};
    for (TTextEditorCommand command : commands) {
        const QPoint at = editor.mapToGlobal(QPoint(20, 30));
        editor.ShowHintPopup({QStringLiteral("{"), QStringLiteral("  hidden")}, at);
        TTextCompletionProposal& hint = editor.HintPopup();
        ASSERT_TRUE(hint.Visible()) << command;
        EXPECT_TRUE(editor.HintPopupShowing());
        // The hint opens exactly at the given point of the screen, which is worked out anew in
        // each round.
        EXPECT_EQ(hint.Form()->pos(), at);
        EXPECT_EQ(hint.Font().Size, 14);
        EXPECT_EQ(hint.Font().Name, editor.Font().Name);
        // Shown without taking the keys.
        EXPECT_TRUE(hint.Form()->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(editor.PopupFormCount(), 0);
        // The same character goes along with all the commands, though it is meant for ecChar.
        editor.DispatchEditorCommand(command, QChar(u'x'));
        EXPECT_FALSE(hint.Visible()) << command;
        // The command has already closed the hint, so this also checks that hiding a closed hint
        // does no harm.
        editor.HideHintPopup();
        EXPECT_FALSE(editor.HintPopupShowing());
    }
}

TEST(TextCompletionHint, ItsLinesNeverBecomeACompletionList)
{
    TTextEdit editor;
    editor.show();
    SetText(editor, {QStringLiteral("x")});
    editor.PlaceCaretCollapsed(BufferCoord(2, 1));
    // Both lines start with "x", the word at the caret, so they would match if the shortcut took
    // them for a completion list.
    editor.ShowHintPopup({QStringLiteral("x = 1;"), QStringLiteral("xy")}, editor.mapToGlobal(QPoint(5, 5)));
    editor.HideHintPopup();
    // The hint still belongs to the editor after it is hidden, and the shortcut must neither
    // reopen it nor complete from its lines.
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(editor.HintPopup().Visible());
    EXPECT_EQ(editor.Lines().Get(0), QStringLiteral("x"));
}
