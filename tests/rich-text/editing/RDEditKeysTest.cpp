// The editor's keys and input method, driven through a shown editor with key
// and input-method events: what OnKeyDown, OnKeyPress and OnKeyUp see and
// what a swallowed key leaves alone, the undo keys, deletion with and without
// the clipboard, the keys the dialog around the editor keeps (Return to its
// default button, Tab), the window shortcuts the editor leaves alone, the
// input method's commit (one undo group, in the style's code page), its
// composition (never in the document; the rest of the line drawn moved aside
// for it, pixel for pixel where the commit puts it; a click commits it where
// it was typed) and the caret rectangle it is told.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QInputMethod>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QInputMethodQueryEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "RDEKeysTestSupport.h"
#include "RDFocusBox.h"
#include "ScaleSupport.h"
#include "TestSupport.h"
#include "core/RDError.h"

namespace {

// A shown editor on the fixture sheet between two line edits, with the focus.
class RDEditKeysTest : public ::testing::Test {
protected:
    RDEditKeysTest()
    {
        Sheet.UseSound = true;
        auto* layout = new QVBoxLayout(&Window);
        Before = new QLineEdit(&Window);
        Ed = new TTestEditor(&Sheet);
        Ed->setParent(&Window);
        After = new QLineEdit(&Window);
        layout->addWidget(Before);
        layout->addWidget(Ed);
        layout->addWidget(After);
        Ed->SetUndoLimit(-1);
        Window.resize(420, 400);
        Window.show();
        Window.windowHandle()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Ed->setFocus(Qt::OtherFocusReason);
    }
    void Fill(const std::vector<TEditPara>& paras)
    {
        FillEditor(*Ed, paras);
        Ed->ClearUndoHistory();
    }
    void Caret(int item, int offset) { PutCaret(*Ed, item, offset); }
    std::string Doc() { return KeysDescribe(Ed->Data()); }
    int UndoCount() { return Ed->Data().UndoList->Count(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(Ed, key, modifiers); }

    TEditTestSheet Sheet;
    QWidget Window;
    QLineEdit* Before = nullptr;
    TTestEditor* Ed = nullptr;
    QLineEdit* After = nullptr;
};

TEST_F(RDEditKeysTest, OnKeyDownSeesTheVirtualKeyAndShiftState)
{
    Fill({KeysPara("abc"), KeysPara("def")});
    Caret(0, 2);
    ASSERT_EQ(QApplication::focusWidget(), Ed);
    std::vector<std::pair<int, int>> seen;
    Ed->OnKeyDown = [&](QObject* sender, uint16_t& key, TShiftState shift) {
        EXPECT_EQ(sender, Ed);
        // (the modifier keys come down first, as their own keys)
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU)
            seen.emplace_back(key, shift);
    };
    const struct {
        Qt::Key QtKey;
        Qt::KeyboardModifiers Modifiers;
        int Key;
        int Shift;
    } cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 8, 0},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},
        {Qt::Key_Left, Qt::NoModifier, 37, 0},
        {Qt::Key_Right, Qt::NoModifier, 39, 0},
        {Qt::Key_Return, Qt::NoModifier, 13, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
        {Qt::Key_V, Qt::ControlModifier, 86, ssCtrl},
        {Qt::Key_X, Qt::ControlModifier, 88, ssCtrl},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9, ssShift},
        {Qt::Key_A, Qt::NoModifier, 65, 0},
    };
    for (const auto& c : cases) {
        seen.clear();
        Key(c.QtKey, c.Modifiers);
        ASSERT_EQ(seen.size(), 1u) << "key " << c.Key;
        EXPECT_EQ(seen[0], std::make_pair(c.Key, c.Shift));
    }
}

TEST_F(RDEditKeysTest, AKeySetToZeroIsNotHandledAtAll)
{
    Fill({KeysPara("abc"), KeysPara("def")});
    Caret(0, 2);
    Key(Qt::Key_X);  // something to undo
    ASSERT_EQ(Doc(), "P0:'axbc' | P0:'def'");
    Ed->OnKeyDown = [](QObject*, uint16_t& key, TShiftState) { key = 0; };
    int pressed = 0;
    Ed->OnKeyPress = [&](QObject*, QChar&) { ++pressed; };
    Ed->Modified = false;
    const QByteArray rdf = RDFText(*Ed);
    const int undo = UndoCount();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Return, Qt::NoModifier},    {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Backspace, Qt::AltModifier}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_Delete, Qt::ShiftModifier},
    };
    for (const auto& [key, modifiers] : keys)
        Key(key, modifiers);
    // With a selection too: neither deleted nor replaced.
    Ed->SetSelectionBounds(0, 1, 1, 3);
    for (const auto& [key, modifiers] : keys)
        Key(key, modifiers);
    EXPECT_EQ(RDFText(*Ed), rdf);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(Ed->Data().RedoList->Count(), 0);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(Ed->Modified);
    EXPECT_TRUE(Ed->HasSelection());
    EXPECT_EQ(QApplication::focusWidget(), Ed);
}

TEST_F(RDEditKeysTest, OnKeyUpComesAfterTheEditAndNotForRepeats)
{
    Fill({KeysPara("abc")});
    Caret(0, 4);
    std::vector<std::string> log;
    Ed->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) { log.push_back("down " + std::to_string(key) + " " + Doc()); };
    Ed->OnKeyPress = [&](QObject*, QChar& c) { log.push_back("press " + std::to_string(c.unicode()) + " " + Doc()); };
    Ed->OnKeyUp = [&](QObject*, uint16_t& key, TShiftState) { log.push_back("up " + std::to_string(key) + " " + Doc()); };
    Key(Qt::Key_D);
    Key(Qt::Key_Backspace);
    const std::vector<std::string> expected = {
        "down 68 P0:'abc'", "press 100 P0:'abc'", "up 68 P0:'abcd'",
        "down 8 P0:'abcd'", "press 8 P0:'abc'", "up 8 P0:'abc'",
    };
    EXPECT_EQ(log, expected);
    // A held key: its repeated releases are dropped, the last one counts.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Ed, &press);
    log.clear();
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(Ed, &repeatRelease);
    EXPECT_TRUE(log.empty());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Ed, &release);
    EXPECT_EQ(log, std::vector<std::string>{"up 37 P0:'abc'"});
}

// Enter on the line edit before moves the focus into the editor, as Enter
// on a button that opens a screen puts the focus in the screen's editor: the
// release of that Enter reaches the editor, which did not see its press, and
// goes on from it untouched. Keys are sent to the window, as the keyboard
// sends them.
TEST_F(RDEditKeysTest, AReleaseActsOnlyWhereItsPressWent)
{
    Fill({KeysPara("abc")});
    Caret(0, 4);
    QObject::connect(Before, &QLineEdit::returnPressed, Ed, [this] { Ed->setFocus(Qt::OtherFocusReason); });
    Before->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> log;
    Ed->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) { log.push_back("down " + std::to_string(key)); };
    Ed->OnKeyUp = [&](QObject*, uint16_t& key, TShiftState) { log.push_back("up " + std::to_string(key)); };
    QWindow* window = Window.windowHandle();

    QTest::keyPress(window, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), Ed);
    QTest::keyRelease(window, Qt::Key_Return);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Doc(), "P0:'abc'");

    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(log, (std::vector<std::string>{"down 13", "up 13"}));
    EXPECT_EQ(Doc(), "P0:'abc' | P0:''");
}

TEST_F(RDEditKeysTest, TabReachesOnKeyPressAsNineAndStaysInTheEditor)
{
    Fill({KeysPara("ab")});
    Caret(0, 2);
    std::vector<int> pressed;
    Ed->OnKeyPress = [&](QObject*, QChar& c) { pressed.push_back(c.unicode()); };
    Key(Qt::Key_Tab);
    EXPECT_EQ(pressed, std::vector<int>{9});
    EXPECT_EQ(QApplication::focusWidget(), Ed);
    EXPECT_EQ(Doc(), "P0:'a' #-12 'b'");
    // The makers swallow the tab: nothing is typed, the focus stays.
    Ed->OnKeyPress = [&](QObject*, QChar& c) {
        pressed.push_back(c.unicode());
        if (c == QLatin1Char('\t'))
            c = QChar(0);
    };
    pressed.clear();
    Key(Qt::Key_Tab);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(pressed, (std::vector<int>{9, 9}));
    EXPECT_EQ(Doc(), "P0:'a' #-12 'b'");
    EXPECT_EQ(QApplication::focusWidget(), Ed);
    // Without rdoWantTabs Tab belongs to the dialog: the focus moves on.
    Ed->EditorOptions &= ~rdoWantTabs;
    EXPECT_EQ(Ed->DialogCodes(), 133);
    pressed.clear();
    Key(Qt::Key_Tab);
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(QApplication::focusWidget(), After);
    EXPECT_EQ(Doc(), "P0:'a' #-12 'b'");
}

TEST_F(RDEditKeysTest, DialogCodesFollowTheOptions)
{
    EXPECT_EQ(Ed->DialogCodes(), 135);
    Ed->EditorOptions |= rdoDoNotWantReturns;
    EXPECT_EQ(Ed->DialogCodes(), 131);
    Ed->EditorOptions &= ~rdoWantTabs;
    EXPECT_EQ(Ed->DialogCodes(), 129);
    TTestRichDoc viewer;
    EXPECT_EQ(viewer.DialogCodes(), 3);
    viewer.SetTabNavigation(TRDTabNavigationType::rdtnNone);
    EXPECT_EQ(viewer.DialogCodes(), 1);
}

TEST_F(RDEditKeysTest, UndoAndRedoKeys)
{
    Fill({KeysPara("")});
    Caret(0, 1);
    QTest::keyClicks(Ed, "abc");
    ASSERT_EQ(Doc(), "P0:'abc'");
    const struct {
        Qt::Key QtKey;
        Qt::KeyboardModifiers Modifiers;
        const char* Expected;
    } steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, "P0:'ab'"},
        {Qt::Key_Z, Qt::ControlModifier, "P0:'a'"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "P0:'ab'"},
        {Qt::Key_Backspace, Qt::AltModifier, "P0:'a'"},
        {Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier, "P0:'ab'"},
        {Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier, "P0:'abc'"},
        // Ctrl+Alt+Z neither undoes nor types.
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, "P0:'abc'"},
    };
    for (const auto& s : steps) {
        Key(s.QtKey, s.Modifiers);
        EXPECT_EQ(Doc(), s.Expected) << QKeySequence(s.QtKey | s.Modifiers).toString().toStdString();
    }
}

TEST_F(RDEditKeysTest, ShiftDeleteCutsAndDeleteLeavesTheClipboard)
{
    Fill({KeysPara("one two")});
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    Ed->SetSelectionBounds(0, 1, 0, 5);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Doc(), "P0:'two'");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    Ed->SetSelectionBounds(0, 1, 0, 3);
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Doc(), "P0:'o'");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tw"));
    // Typing replaces a selection.
    Ed->SelectAllItems();
    Key(Qt::Key_Q);
    EXPECT_EQ(Doc(), "P0:'q'");
}

// A character typed by a key goes into the current style's encoding; one its
// code page cannot hold goes into the sheet's Unicode style (or, without one,
// is inserted through the code page). Styles: esPlain GBK, esBold made
// Cyrillic (code page 1251), esUnicode.
TEST_F(RDEditKeysTest, TypedCharactersTakeTheCurrentStylesEncoding)
{
    Sheet.TextStyles().Items(esBold)->Charset = 204;
    const struct {
        int Style;
        int DefUnicodeStyle;
        QString Typed;
        int ItemStyle;
        QByteArray Bytes;
    } cases[] = {
        {esPlain, -1, QStringLiteral("a"), esPlain, QByteArray("a")},
        {esPlain, esUnicode, QStringLiteral("你"), esPlain, QByteArray("\xC4\xE3")},
        {esBold, -1, QStringLiteral("ж"), esBold, QByteArray("\xE6")},
        {esBold, esUnicode, QStringLiteral("你"), esUnicode, QByteArray("\x60\x4F", 2)},
        {esBold, -1, QStringLiteral("你"), esBold, QByteArray("?")},
        {esUnicode, -1, QStringLiteral("a"), esUnicode, QByteArray("a\0", 2)},
        {esUnicode, -1, QStringLiteral("你"), esUnicode, QByteArray("\x60\x4F", 2)},
        {esUnicode, -1, QStringLiteral("😀"), esUnicode, QByteArray("\x3D\xD8\x00\xDE", 4)},
    };
    for (const auto& c : cases) {
        Fill({KeysPara("")});
        Caret(0, 1);
        Sheet.DefUnicodeStyle = c.DefUnicodeStyle;
        Ed->SetCurrentTextStyle(c.Style);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.Typed);
        QApplication::sendEvent(Ed, &press);
        const std::string name = c.Typed.toStdString() + " in style " + std::to_string(c.Style);
        const int last = Ed->GetItemCount() - 1;
        EXPECT_EQ(Ed->GetItemStyle(last), c.ItemStyle) << name;
        EXPECT_EQ(Ed->GetItemText(last).toHex(), c.Bytes.toHex()) << name;
        EXPECT_EQ(UndoCount(), 1) << name;
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Ed->GetItemText(Ed->GetItemCount() - 1), QByteArray()) << name;
    }
}

TEST_F(RDEditKeysTest, EnterAndShiftEnter)
{
    Fill({KeysPara("abcd")});
    Caret(0, 3);
    Key(Qt::Key_Return);
    EXPECT_EQ(Doc(), "P0:'ab' | P0:'cd'");
    Key(Qt::Key_Right);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Doc(), "P0:'ab' | P0:'c' / 'd'");
    Ed->EditorOptions |= rdoDoNotWantShiftReturns;
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Doc(), "P0:'ab' | P0:'c' / 'd'");
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    EXPECT_EQ(Doc(), "P0:'ab' | P0:'c' / 'd' | P0:''");
}

TEST_F(RDEditKeysTest, CtrlHeldMakesLinksLive)
{
    Fill({KeysPara("abc")});
    Caret(0, 2);
    ASSERT_FALSE(Ed->ControlFlags & cfJumpsActive);
    QTest::keyPress(Ed, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(Ed->ControlFlags & cfJumpsActive);
    QTest::keyRelease(Ed, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(Ed->ControlFlags & cfJumpsActive);
    Ed->EditorOptions &= ~rdoCtrlJumps;
    QTest::keyPress(Ed, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(Ed->ControlFlags & cfJumpsActive);
    QTest::keyRelease(Ed, Qt::Key_Control, Qt::NoModifier);
}

TEST_F(RDEditKeysTest, PasteAndCopyKeysReachTheClipboard)
{
    Fill({KeysPara("ab")});
    Caret(0, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Doc(), "P0:'axyb'");
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Doc(), "P0:'axyxyb'");
    Ed->SetSelectionBounds(0, 1, 0, 3);
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ax"));
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Doc(), "P0:'yxyb'");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ax"));
    // Ctrl with another letter types nothing.
    Key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Doc(), "P0:'yxyb'");
}

TEST_F(RDEditKeysTest, ArrowsMoveAndSelectAndTellWhenTheCaretWouldLeave)
{
    Fill({KeysPara("abc"), KeysPara("de")});
    Caret(0, 1);
    std::vector<int> out;
    Ed->OnCaretGetOut = [&](TCustomRichDocEdit* sender, TCustomRichDocEdit::TRDCaretGetOutDirection d) {
        EXPECT_EQ(sender, Ed);
        out.push_back(d);
    };
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(out, (std::vector<int>{TCustomRichDocEdit::rddLeft, TCustomRichDocEdit::rddUp,
                                     TCustomRichDocEdit::rddTop}));
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    int si = -1, so = -1, ei = -1, eo = -1;
    Ed->GetSelectionBounds(si, so, ei, eo, false);
    EXPECT_EQ(std::vector<int>({si, so, ei, eo}), std::vector<int>({0, 1, 0, 3}));
    Key(Qt::Key_Down);
    EXPECT_FALSE(Ed->HasSelection());
    EXPECT_EQ(KeysCaret(Ed->Data()), "1:3");
    out.clear();
    Key(Qt::Key_Home);
    Key(Qt::Key_Home);  // at the start of the second line: not the document's
    EXPECT_TRUE(out.empty());
    Key(Qt::Key_End);
    Key(Qt::Key_Right);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(out, (std::vector<int>{TCustomRichDocEdit::rddRight, TCustomRichDocEdit::rddBottom}));
}

TEST_F(RDEditKeysTest, ReadOnlyEditorTypesNothingAndStaysUnmodified)
{
    Fill({KeysPara("abc")});
    Caret(0, 2);
    Ed->SetReadOnly(true);
    Ed->Modified = false;
    const QByteArray rdf = RDFText(*Ed);
    TBeepCounter beeps;
    Key(Qt::Key_X);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Return);
    EXPECT_EQ(RDFText(*Ed), rdf);
    EXPECT_FALSE(Ed->Modified);
    EXPECT_EQ(beeps.Count, 3);
}

TEST_F(RDEditKeysTest, AFailingHandlerLeavesTheEditorAsItWas)
{
    Fill({KeysPara("abc")});
    Caret(0, 2);
    const QByteArray rdf = RDFText(*Ed);
    Ed->OnKeyDown = [](QObject*, uint16_t&, TShiftState) { throw ERichDocError("refused"); };
    Key(Qt::Key_Backspace);
    Key(Qt::Key_X);
    EXPECT_EQ(RDFText(*Ed), rdf);
    EXPECT_EQ(UndoCount(), 0);
}

// Return with rdoDoNotWantReturns belongs to the dialog's default button.
TEST(RDEditKeysDialog, ReturnReachesTheDefaultButtonWhenTheEditorDoesNotWantIt)
{
    TEditTestSheet sheet;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* ed = new TTestEditor(&sheet);
    ed->setParent(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(ed);
    layout->addWidget(ok);
    FillEditor(*ed, {KeysPara("abc")});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ed->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), ed);
    PutCaret(*ed, 0, 2);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    int events = 0;
    ed->OnKeyDown = [&](QObject*, uint16_t&, TShiftState) { ++events; };
    ed->OnKeyPress = [&](QObject*, QChar&) { ++events; };

    ed->OnKeyUp = [&](QObject*, uint16_t&, TShiftState) { ++events; };
    ed->EditorOptions |= rdoDoNotWantReturns;
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(KeysDescribe(*ed->EditData()), "P0:'abc'");

    ed->EditorOptions &= ~rdoDoNotWantReturns;
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(KeysDescribe(*ed->EditData()), "P0:'a' | P0:'bc'");
}

// A viewer in a dialog: Return and Escape belong to the dialog unless an
// item of the document has the focus; other keys reach OnKeyDown and OnKeyUp.
class RDEditKeysViewerDialog : public ::testing::Test {
protected:
    RDEditKeysViewerDialog()
    {
        auto* layout = new QVBoxLayout(&Dialog);
        Doc = new TTestRichDoc(&Dialog);
        Doc->SetStyle(&Sheet);
        Ok = new QPushButton(QStringLiteral("OK"), &Dialog);
        Ok->setDefault(true);
        layout->addWidget(Doc);
        layout->addWidget(Ok);
        Doc->AddTextInNewParagraph(QStringLiteral("text"), 0, 0);
        auto* box = new TFocusBox(Doc->DocumentData(), true, &Log, 1);
        Doc->DocumentData()->AddItem(QByteArray(), box);
        box->ItemOptions |= rdioContinuesPara;
        Doc->SetTabNavigation(TRDTabNavigationType::rdtnNone);
        Doc->FormatDocument();
        Dialog.show();
        Dialog.windowHandle()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        Doc->setFocus(Qt::OtherFocusReason);
    }
    TEditTestSheet Sheet;
    QDialog Dialog;
    TTestRichDoc* Doc = nullptr;
    QPushButton* Ok = nullptr;
    std::vector<std::string> Log;
};

TEST_F(RDEditKeysViewerDialog, ReturnAndEscapeGoToTheDialog)
{
    ASSERT_EQ(QApplication::focusWidget(), Doc);
    EXPECT_EQ(Doc->DialogCodes(), 1);
    std::vector<std::string> events;
    Doc->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) { events.push_back("down " + std::to_string(key)); };
    Doc->OnKeyUp = [&](QObject*, uint16_t& key, TShiftState) { events.push_back("up " + std::to_string(key)); };
    QSignalSpy clicked(Ok, &QPushButton::clicked);
    QSignalSpy rejected(&Dialog, &QDialog::rejected);
    // The dialog's shortcuts get the keys the viewer does not use, not its scrolling keys.
    QShortcut f9(QKeySequence(Qt::Key_F9), &Dialog);
    QShortcut down(QKeySequence(Qt::Key_Down), &Dialog);
    QSignalSpy f9Fired(&f9, &QShortcut::activated);
    QSignalSpy downFired(&down, &QShortcut::activated);
    QTest::keyClick(Doc, Qt::Key_F9);
    QTest::keyClick(Doc, Qt::Key_Down);
    EXPECT_EQ(f9Fired.count(), 1);
    EXPECT_EQ(downFired.count(), 0);
    events.clear();
    QTest::keyClick(Doc, Qt::Key_A);
    QTest::keyClick(Doc, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(rejected.count(), 0);
    QTest::keyClick(Doc, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"down 65", "up 65"}));
}

TEST_F(RDEditKeysViewerDialog, AFocusedItemKeepsEveryKey)
{
    Doc->SetTabNavigation(TRDTabNavigationType::rdtnTab);
    Doc->DocumentData()->MoveFocus(false, nullptr);
    ASSERT_GE(Doc->DocumentData()->FocusedItemNo, 0);
    EXPECT_EQ(Doc->DialogCodes(), 7);
    QSignalSpy clicked(Ok, &QPushButton::clicked);
    QSignalSpy rejected(&Dialog, &QDialog::rejected);
    Log.clear();
    QTest::keyClick(Doc, Qt::Key_Return);
    QTest::keyClick(Doc, Qt::Key_Escape);
    EXPECT_EQ(Log, std::vector<std::string>{"execute 1"});
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(rejected.count(), 0);
}

// The window's shortcuts keep every key the editor does not handle.
TEST_F(RDEditKeysTest, WindowShortcutsFireForKeysTheEditorLeaves)
{
    Fill({KeysPara("abc")});
    Caret(0, 4);
    const struct {
        QKeySequence Sequence;
        bool Fires;
    } cases[] = {
        {QKeySequence(Qt::Key_F9), true},
        {QKeySequence(Qt::Key_F5), true},
        {QKeySequence(Qt::ALT | Qt::Key_Z), true},
        {QKeySequence(Qt::ALT | Qt::Key_X), true},
        {QKeySequence(Qt::CTRL | Qt::Key_S), true},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), false},
        {QKeySequence(Qt::CTRL | Qt::Key_C), false},
        {QKeySequence(Qt::Key_Left), false},
        {QKeySequence(Qt::Key_Backspace), false},
        {QKeySequence(Qt::Key_K), false},
    };
    for (const auto& c : cases) {
        QShortcut shortcut(c.Sequence, &Window);
        QSignalSpy fired(&shortcut, &QShortcut::activated);
        const QKeyCombination combination = c.Sequence[0];
        Key(combination.key(), combination.keyboardModifiers());
        EXPECT_EQ(fired.count(), c.Fires ? 1 : 0) << c.Sequence.toString().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), Ed);
    }
    // Left, Backspace and the letter went to the editor, not to their shortcuts.
    EXPECT_EQ(Doc(), "P0:'akc'");
}

// ---- the input method ----

TEST_F(RDEditKeysTest, CommittedChineseIsOneUndoGroupInTheStylesCodePage)
{
    Fill({KeysPara("ab")});
    Caret(0, 2);
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(Ed, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(Ed, &commit);
    ASSERT_EQ(Ed->GetItemCount(), 1);
    EXPECT_EQ(Ed->GetItemText(0), QByteArray("a\xC4\xE3\xBA\xC3" "b"));
    EXPECT_EQ(KeysCaret(Ed->Data()), "0:6");
    EXPECT_TRUE(Ed->PreeditText().isEmpty());
    ASSERT_EQ(UndoCount(), 1);
    EXPECT_EQ(Ed->Data().UndoList->GetCurrentKind(), rdutInsert);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Doc(), "P0:'ab'");
}

TEST_F(RDEditKeysTest, ACommitReplacesTheSelectionInOneGroupAndNotWhenReadOnly)
{
    Fill({KeysPara("abc")});
    Ed->SetSelectionBounds(0, 2, 0, 3);
    const QByteArray before = RDFText(*Ed);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("好"));
    QApplication::sendEvent(Ed, &commit);
    EXPECT_EQ(Ed->GetItemText(0), QByteArray("a\xBA\xC3" "c"));
    EXPECT_FALSE(Ed->HasSelection());
    ASSERT_EQ(UndoCount(), 1);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(RDFText(*Ed), before);
    // A read-only editor takes nothing from the input method.
    Ed->SetReadOnly(true);
    TBeepCounter beeps;
    QInputMethodEvent again;
    again.setCommitString(QStringLiteral("好"));
    QApplication::sendEvent(Ed, &again);
    EXPECT_EQ(RDFText(*Ed), before);
    EXPECT_EQ(beeps.Count, 1);
}

namespace {

// The points inside rect where two pictures differ, b's rows taken dy
// lower (rows b does not have differ).
std::vector<QPoint> KeysPixelsThatDiffer(const QImage& a, const QImage& b, const QRect& rect, int dy = 0)
{
    std::vector<QPoint> points;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (y + dy < 0 || y + dy >= b.height() || a.pixel(x, y) != b.pixel(x, y + dy))
                points.emplace_back(x, y);
    return points;
}

// What view shows once the events waiting have run.
QImage ShownNow(QWidget* view)
{
    QApplication::processEvents();
    return ShownPixels(view);
}

// An input method's composition sent to editor: the text being composed
// (its cursor at its end) and the text committed.
void SendComposition(QObject* editor, const QString& preedit, const QString& commit)
{
    QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant())});
    event.setCommitString(commit);
    QApplication::sendEvent(editor, &event);
}

}  // namespace

// A composition inside a line takes its place there: the rest of the line
// is drawn moved right by the composition's width, where the committed text
// puts it (only the underline and the composition's own cursor tell the
// two apart), and the document, its undo list and its modified flag never
// see it. Cancelled, or its commit undone, the line shows what it showed;
// the window shows what a whole repaint shows each time (nothing of the
// moved line stays behind).
TEST_F(RDEditKeysTest, ACompositionMovesTheRestOfTheLineAside)
{
    TCaretFlashTime steady(0);
    Fill({KeysPara("I like autumn best, because"), KeysPara("second")});
    Caret(0, 15);
    QWidget* view = Ed->viewport();
    const QImage before = ShownNow(view);
    const QByteArray rdf = RDFText(*Ed);
    const int caretX = Ed->CaretPos().x();
    const QRect whole = view->rect();

    SendComposition(Ed, QStringLiteral("学生"), QString());
    EXPECT_EQ(Ed->PreeditText(), QStringLiteral("学生"));
    const QImage composing = ShownNow(view);
    // The first line's place and the rows it has (the second line's top).
    int x = 0;
    int top = 0;  // rows above it are the view's margin
    int secondTop = 0;
    ASSERT_TRUE(Ed->EditData()->GetItemClientCoords(0, x, top));
    ASSERT_TRUE(Ed->EditData()->GetItemClientCoords(1, x, secondTop));
    EXPECT_EQ(RDFText(*Ed), rdf);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(Ed->Modified);
    EXPECT_TRUE(ShowsWhatARepaintShows(view));
    // Left of the caret nothing changed; right of it " best, because" moved.
    EXPECT_TRUE(KeysPixelsThatDiffer(before, composing, QRect(0, 0, caretX - 1, whole.height())).empty());

    SendComposition(Ed, QString(), QStringLiteral("学生"));
    QString first = Ed->GetItemTextW(0);
    for (int i = 1; i < Ed->GetItemCount() && !Ed->EditData()->ItemAt(i)->StartsParagraph(); ++i)
        first += Ed->GetItemTextW(i);
    EXPECT_EQ(first, QStringLiteral("I like autumn 学生best, because"));
    const QImage committed = ShownNow(view);
    const int width = Ed->CaretPos().x() - caretX;
    ASSERT_GT(width, 20);
    EXPECT_TRUE(ShowsWhatARepaintShows(view));
    // The committed Chinese makes the line taller: its text stands a few rows
    // lower (dy, where the text before the caret is found again). The
    // composition moves the rest of the line aside only: along the line,
    // the committed line pixel for pixel (the caret's column apart).
    int dy = -1;
    for (int d = 0; d <= 4 && dy < 0; ++d)
        if (KeysPixelsThatDiffer(composing, committed, QRect(0, top, caretX - 1, secondTop - top - d), d).empty())
            dy = d;
    ASSERT_GE(dy, 0) << "the text before the caret is not found again";
    const int rows = secondTop - dy;
    const int right = caretX + width + 2;
    const std::vector<QPoint> after =
        KeysPixelsThatDiffer(composing, committed, QRect(right, 0, whole.width() - right, rows), dy);
    EXPECT_TRUE(after.empty()) << after.size() << " pixels differ, the first at " << after.front().x() << ","
                               << after.front().y();
    EXPECT_TRUE(KeysPixelsThatDiffer(composing, committed, QRect(0, 0, caretX - 1, rows), dy).empty());
    // Over the composition: its glyphs where the committed ones are; only
    // its underline, a row of its own, differs.
    std::vector<QPoint> over = KeysPixelsThatDiffer(composing, committed, QRect(caretX, 0, width - 1, rows), dy);
    ASSERT_FALSE(over.empty());
    for (const QPoint& p : over)
        EXPECT_EQ(p.y(), over.front().y());

    // Undone: the line as it was; composed again and cancelled: the same.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(RDFText(*Ed), rdf);
    auto sameAsBefore = [&] {
        const QImage now = ShownNow(view);
        // The caret's column apart: the undo may leave it in another phase.
        return KeysPixelsThatDiffer(before, now, QRect(0, 0, caretX - 1, whole.height())).empty()
               && KeysPixelsThatDiffer(before, now, QRect(caretX + 2, 0, whole.width() - caretX - 2, whole.height())).empty();
    };
    EXPECT_TRUE(sameAsBefore());
    Caret(0, 15);
    SendComposition(Ed, QStringLiteral("xue"), QString());
    EXPECT_FALSE(sameAsBefore());
    SendComposition(Ed, QString(), QString());
    EXPECT_TRUE(Ed->PreeditText().isEmpty());
    EXPECT_TRUE(sameAsBefore());
    EXPECT_TRUE(ShowsWhatARepaintShows(view));
    EXPECT_EQ(RDFText(*Ed), rdf);
}

// A composition over a selection takes its place: the selected text goes
// as the composition starts, so that the view shows what it shows when the
// selection was deleted first and the same composition typed. Cancelled,
// the selection stays gone, and one undo brings it back; committed, the
// commit stands where the selection stood, and two undo steps go back to
// the document as it was.
TEST_F(RDEditKeysTest, ACompositionReplacesTheSelection)
{
    TCaretFlashTime steady(0);
    QWidget* view = Ed->viewport();
    auto firstParagraph = [this] {
        QString text = Ed->GetItemTextW(0);
        for (int i = 1; i < Ed->GetItemCount() && !Ed->EditData()->ItemAt(i)->StartsParagraph(); ++i)
            text += Ed->GetItemTextW(i);
        return text;
    };
    auto selectAutumn = [this] {
        Fill({KeysPara("I like autumn best"), KeysPara("second")});
        Ed->SetSelectionBounds(0, 8, 0, 15);
        ASSERT_TRUE(Ed->HasSelection());
    };
    // What the composition shows with the selection deleted first.
    selectAutumn();
    Key(Qt::Key_Delete);
    SendComposition(Ed, QStringLiteral("学生"), QString());
    const QImage reference = ShownNow(view);
    SendComposition(Ed, QString(), QString());

    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "cancelled");
        selectAutumn();
        const QByteArray rdf = RDFText(*Ed);
        SendComposition(Ed, QStringLiteral("xue"), QString());
        SendComposition(Ed, QStringLiteral("学生"), QString());
        EXPECT_FALSE(Ed->HasSelection());
        EXPECT_EQ(firstParagraph(), QStringLiteral("I like best"));
        const std::vector<QPoint> differ = KeysPixelsThatDiffer(reference, ShownNow(view), view->rect());
        EXPECT_TRUE(differ.empty()) << differ.size() << " pixels differ, the first at " << differ.front().x() << ","
                                    << differ.front().y();
        EXPECT_TRUE(ShowsWhatARepaintShows(view));
        SendComposition(Ed, QString(), commit ? QStringLiteral("学生") : QString());
        EXPECT_TRUE(Ed->PreeditText().isEmpty());
        EXPECT_EQ(firstParagraph(), commit ? QStringLiteral("I like 学生best") : QStringLiteral("I like best"));
        EXPECT_EQ(UndoCount(), commit ? 2 : 1);
        if (commit) {
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(firstParagraph(), QStringLiteral("I like best"));
        }
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(RDFText(*Ed), rdf);
        ShownNow(view);
        EXPECT_TRUE(ShowsWhatARepaintShows(view));
    }
}

// A composition at the end of a line that wraps runs on to the box's edge
// and the view stays where it is (what is committed wraps onto the next
// line): nothing left of the caret moves, as it moves nowhere once the
// composition is committed or cancelled.
TEST_F(RDEditKeysTest, ACompositionOnAWrappingLineLeavesTheViewInPlace)
{
    TCaretFlashTime steady(0);
    Fill({KeysPara("wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide wide")});
    QWidget* view = Ed->viewport();
    // The caret at the end of the first row, near the box's right edge.
    Caret(0, 1);
    const int row = Ed->CaretPos().y();
    int offset = 1;
    for (; offset < 80; ++offset) {
        Caret(0, offset + 1);
        if (Ed->CaretPos().y() != row)
            break;
    }
    Caret(0, offset);
    const int caretX = Ed->CaretPos().x();
    ASSERT_GT(caretX, view->width() / 2);
    QApplication::processEvents();
    const QImage before = ShownPixels(view);
    const QString composition = QStringLiteral("wo xi huan xue xi ying yu");
    const QInputMethodEvent::Attribute cursor(QInputMethodEvent::Cursor, int(composition.size()), 1, QVariant());
    QInputMethodEvent event(composition, {cursor});
    QApplication::sendEvent(Ed, &event);
    QApplication::processEvents();
    EXPECT_EQ(Ed->PreeditText(), composition);
    EXPECT_TRUE(KeysPixelsThatDiffer(before, ShownPixels(view), QRect(0, 0, caretX - 1, view->height())).empty());
    EXPECT_TRUE(ShowsWhatARepaintShows(view));
    QInputMethodEvent cancel;
    QApplication::sendEvent(Ed, &cancel);
    QApplication::processEvents();
    EXPECT_TRUE(KeysPixelsThatDiffer(before, ShownPixels(view), QRect(0, 0, caretX - 1, view->height())).empty());
}

// A click elsewhere while the input method composes: the composition goes
// into the document once, where it was typed, then the caret goes where the
// click was; one step to undo. The same whichever request the input method
// commits it at (asked to commit it, as IBus does; told to forget it, as
// Fcitx 5 does), and where it commits it at neither (the editor puts in the
// text shown): the view shows the same each time.
TEST_F(RDEditKeysTest, AClickDuringACompositionCommitsItWhereItWasTyped)
{
    QObject* inputMethod = StandInInputMethod();
    if (!inputMethod)
        PIBO_SKIP_WITHOUT("the stand-in input method (QT_IM_MODULE=pibo-stand-in)");
    TCaretFlashTime steady(0);
    QImage first;
    for (const char* commitsOn : {"", "commit", "reset"}) {
        SCOPED_TRACE(commitsOn);
        inputMethod->setProperty("commitsOn", QString::fromLatin1(commitsOn));
        Fill({KeysPara("aaa"), KeysPara("bbb")});
        Caret(1, 4);
        ASSERT_EQ(QGuiApplication::focusObject(), Ed);
        ComposeThrough(inputMethod, QStringLiteral("翻译"));
        ASSERT_EQ(Ed->PreeditText(), QStringLiteral("翻译"));
        int x = 0;
        int y = 0;
        ASSERT_TRUE(Ed->EditData()->GetItemClientCoords(0, x, y));
        QTest::mouseClick(Ed->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 2, y + 4));
        EXPECT_TRUE(Ed->PreeditText().isEmpty());
        QString second;
        for (int i = 1; i < Ed->GetItemCount(); ++i)
            second += Ed->GetItemTextW(i);
        EXPECT_EQ(Ed->GetItemTextW(0), QStringLiteral("aaa"));
        EXPECT_EQ(second, QStringLiteral("bbb翻译"));
        EXPECT_EQ(Ed->GetCaretItemIndex(), 0);
        EXPECT_EQ(UndoCount(), 1);
        QApplication::processEvents();
        const QImage shown = ShownPixels(Ed->viewport());
        if (first.isNull())
            first = shown;
        else
            EXPECT_EQ(shown, first);
        EXPECT_TRUE(ShowsWhatARepaintShows(Ed->viewport()));
    }
    inputMethod->setProperty("commitsOn", QString());
}

TEST_F(RDEditKeysTest, TheInputMethodIsToldTheCaretRectangleAndFont)
{
    Fill({KeysPara("abc")});
    Caret(0, 2);
    auto query = [] {
        QInputMethodQueryEvent q(Qt::ImCursorRectangle | Qt::ImFont | Qt::ImEnabled);
        QApplication::sendEvent(QGuiApplication::focusObject(), &q);
        return std::make_tuple(q.value(Qt::ImCursorRectangle).toRect(), q.value(Qt::ImFont).value<QFont>(),
                               q.value(Qt::ImEnabled).toBool());
    };
    ASSERT_EQ(QGuiApplication::focusObject(), Ed);
    auto [rect, font, enabled] = query();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(rect.topLeft(), Ed->viewport()->mapTo(Ed, Ed->CaretPos()));
    EXPECT_GT(rect.height(), 10);
    EXPECT_EQ(font.family(), Sheet.TextStyles().Items(esPlain)->MakeFont().family());
    // The caret moves one character (12 pixels) and the rectangle with it.
    QSignalSpy updated(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
    Key(Qt::Key_Right);
    auto [moved, font2, enabled2] = query();
    EXPECT_EQ(moved.topLeft(), rect.topLeft() + QPoint(12, 0));
    EXPECT_EQ(moved.topLeft(), Ed->viewport()->mapTo(Ed, Ed->CaretPos()));
    EXPECT_GE(updated.count(), 1);
    Ed->SetReadOnly(true);
    EXPECT_FALSE(std::get<2>(query()));
}

TEST_F(RDEditKeysTest, TheInputLanguageSwitchesTheAnsiStyle)
{
    Fill({KeysPara("abc")});
    Caret(0, 2);
    const int styles = Sheet.TextStyles().Count();
    Ed->InputLanguageChanged(204);
    EXPECT_EQ(Ed->CurTextStyleNo(), esPlain) << "without rdoAutoSwitchLang";
    Ed->EditorOptions |= rdoAutoSwitchLang;
    Ed->InputLanguageChanged(TCustomRichDocEdit::CharsetOfLocale(QLocale(QLocale::Russian)));
    ASSERT_EQ(Sheet.TextStyles().Count(), styles + 1);
    EXPECT_EQ(Ed->CurTextStyleNo(), styles);
    EXPECT_EQ(Sheet.TextStyles().Items(styles)->Charset, 204);
    EXPECT_FALSE(Sheet.TextStyles().Items(styles)->Standard);
    // Back and forth: the appended style is found again.
    Ed->SetCurTextStyleNo(esPlain);
    Ed->InputLanguageChanged(204);
    EXPECT_EQ(Sheet.TextStyles().Count(), styles + 1);
    EXPECT_EQ(Ed->CurTextStyleNo(), styles);
    // A Unicode current style stays.
    Ed->SetCurTextStyleNo(esUnicode);
    Ed->InputLanguageChanged(128);
    EXPECT_EQ(Ed->CurTextStyleNo(), esUnicode);
    EXPECT_EQ(Sheet.TextStyles().Count(), styles + 1);
}

TEST(RDEditKeysTables, CharsetsOfInputLanguages)
{
    const std::pair<QLocale, int> cases[] = {
        {QLocale(QLocale::Chinese, QLocale::China), 134},  {QLocale(QLocale::Chinese, QLocale::Taiwan), 136},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0}, {QLocale(QLocale::Japanese), 128},
        {QLocale(QLocale::Korean), 129},                   {QLocale(QLocale::Russian), 204},
        {QLocale(QLocale::Kazakh), 204},                   {QLocale(QLocale::Greek), 161},
        {QLocale(QLocale::Turkish), 162},                  {QLocale(QLocale::Polish), 238},
    };
    for (const auto& [locale, charset] : cases)
        EXPECT_EQ(TCustomRichDocEdit::CharsetOfLocale(locale), charset) << locale.name().toStdString();
    // Code pages that hold every character of the keyboard's language here.
    for (uint32_t codePage : {936u, 1252u, 0u})
        EXPECT_FALSE(TCustomRichDocEdit::LayoutNeedsUnicode(codePage)) << codePage;
}

}  // namespace
