/*
 * Runs the modal dialogs for real and checks what they return, how they are laid out and how they
 * answer the keyboard. A dialog call blocks until the dialog closes, so each test first registers
 * an action with WhenModalIs and then makes the call. The action runs while the form is open,
 * copies what it needs into the test's local variables and closes the form; the checks follow once
 * the call has returned. The folder tests also point HOME at a temporary tree, so their results do
 * not depend on the user's own folders.
 */
#include "UFrmInputEdit.h"
#include "UFrmSelectDir.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboComponent.h"

#include "TestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action on the next modal form of class T, waiting past other modal forms.
template <class T>
void WhenModalIs(std::function<void(T*)> action, QDeadlineTimer deadline = QDeadlineTimer(5000))
{
    // A modal form of another class makes the function register itself again for the next one. The
    // same deadline is handed on, so the 5 seconds count from the first registration and do not
    // start anew with each form. Once they are over, the next form of another class ends the
    // waiting and action is not run.
    WhenModalShown([action, deadline](QWidget* modal) {
        if (auto* form = qobject_cast<T*>(modal))
            action(form);
        else if (!deadline.hasExpired())
            WhenModalIs<T>(action, deadline);
    });
}

// The message of the next information box, which is answered with OK.
void AnswerNextInfo(QString& message)
{
    // Must be called before the step that opens the box, as that step does not return until the
    // box is answered. The text is copied before OK is pressed, while the box is still open. The
    // caller's message is held by reference and has to live until then.
    WhenModalIs<TFrmShowInfo>([&message](TFrmShowInfo* info) {
        message = info->labInfo->text();
        info->psbOk->PerformClick();
    });
}

class DialogsTest : public ::testing::Test {};

TEST_F(DialogsTest, ShowQuestionInfoIsTrueOnlyForOk)
{
    const struct {
        const char* button;
        bool expected;
    } cases[] = {{"psbOk", true}, {"ppsbCancel", false}, {"psbClose", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        WhenModalIs<TFrmShowQuestionInfo>([&c](TFrmShowQuestionInfo* form) {
            // The button is found by its object name, so the names in the table have to match
            // those set on the form.
            form->findChild<TPiboSpeedButton*>(QString::fromLatin1(c.button))->PerformClick();
        });
        EXPECT_EQ(ShowQuestionInfo(QStringLiteral("确定要删除吗？")), c.expected);
    }
}

// From the keyboard: Space and Enter press the focused button (OK when the
// box opens), which Tab moves from OK to cancel and the close button; Esc is
// cancel.
TEST_F(DialogsTest, ShowQuestionInfoAnswersEnterEscAndSpace)
{
    const struct {
        const char* name;
        QList<Qt::Key> keys;
        bool expected;
    } cases[] = {{"Return", {Qt::Key_Return}, true},
                 {"Enter", {Qt::Key_Enter}, true},
                 {"Esc", {Qt::Key_Escape}, false},
                 {"Space", {Qt::Key_Space}, true},
                 {"Tab Space", {Qt::Key_Tab, Qt::Key_Space}, false},
                 // Enter presses the focused button, here 取消.
                 {"Tab Enter", {Qt::Key_Tab, Qt::Key_Enter}, false},
                 {"Tab Tab Enter", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        WhenModalIs<TFrmShowQuestionInfo>([&](TFrmShowQuestionInfo* form) {
            QApplication::setActiveWindow(form);  // as the window manager does
            // The focused widget is looked up again for each key, because a Tab before it may have
            // moved the focus. The form itself gets the key when nothing has the focus.
            for (Qt::Key key : c.keys)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, key);
            // Records whether the keys alone closed the box. The close button below only keeps the
            // call from blocking, and it also answers false, so without this flag a dead Esc key
            // would pass as a cancel.
            answered = form->ModalResult() != mrNone;
            if (!answered)
                form->psbClose->PerformClick();
        });
        EXPECT_EQ(ShowQuestionInfo(QStringLiteral("确定要删除吗？")), c.expected);
        EXPECT_TRUE(answered);
    }
}

TEST_F(DialogsTest, ShowQuestionInfoCentresTheButtonPairForLongTexts)
{
    // Chinese characters of 12 pixels each, well past the 150 pixels the box holds.
    const QString text(25, QChar(0x4E2D));
    const int w = TextWidthOf(TFont(), text);
    ASSERT_GT(w, 150);
    // The box grows by what the text needs beyond 150 pixels. At 12 pixels a character the text is
    // 300 wide, so the form is 255 + 300 - 150 = 405.
    const int width = 255 + w - 150;
    for (const QString& message : {QStringLiteral("确定吗？"), text}) {
        const bool wide = message == text;
        SCOPED_TRACE(wide ? "wide" : "narrow");
        QRect ok, cancel, close;
        int formWidth = 0;
        WhenModalIs<TFrmShowQuestionInfo>([&](TFrmShowQuestionInfo* form) {
            formWidth = form->width();
            ok = form->psbOk->geometry();
            cancel = form->ppsbCancel->geometry();
            close = form->psbClose->geometry();
            form->psbOk->PerformClick();
        });
        EXPECT_TRUE(ShowQuestionInfo(message));
        if (!wide) {
            // The narrow box keeps fixed places: OK ends at 45 + 79 = 124 and cancel starts at
            // 133, a gap of 9. The wide box below centres the pair with a gap of 5 instead.
            EXPECT_EQ(formWidth, 255);
            EXPECT_EQ(ok, QRect(45, 94, 79, 23));
            EXPECT_EQ(cancel, QRect(133, 94, 79, 23));
            EXPECT_EQ(close, QRect(229, 5, 16, 16));
        } else {
            EXPECT_EQ(formWidth, width);
            // For a width of 405 the pair takes 79 + 79 + 5 = 163, so OK starts at (405 - 163) / 2
            // = 121.
            EXPECT_EQ(ok, QRect(RoundHalfEven((width - 79 - 79 - 5) / 2.0), 94, 79, 23));
            // QRect::right() is the last pixel inside, hence the + 1: with OK at 121 to 199,
            // cancel starts at 205.
            EXPECT_EQ(cancel.left(), ok.right() + 1 + 5);
            EXPECT_EQ(close, QRect(width - 16 - 10, 5, 16, 16));
        }
    }
}

// The edited text comes back even on cancel and close, so a caller has to look at the result, not
// at the text, to know whether the user agreed.
TEST_F(DialogsTest, ShowInputEditHandsBackTheTextWhateverTheButton)
{
    const struct {
        const char* how;
        int expected;
    } cases[] = {{"ok", mrOk}, {"enter", mrOk}, {"cancel", mrCancel}, {"close", mrCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString how = QString::fromLatin1(c.how);
        QString startText, title, prompt;
        QRect client, close, body, edit;
        WhenModalIs<TFrmInputEdit>([&](TFrmInputEdit* form) {
            // All of this is read before the field is overwritten and a button closes the form;
            // startText in particular has to be the text the caller passed in.
            client = form->rect();
            close = form->psbClose->geometry();
            // Mapped to the form, so the position holds even if the panel sits inside another
            // widget. The field's geometry below stays relative to its own parent.
            body = QRect(form->Panel6->mapTo(form, QPoint(0, 0)), form->Panel6->size());
            edit = form->ediInput->geometry();
            startText = form->ediInput->text();
            title = form->labTitle->text();
            prompt = form->labInputCaption->text();
            form->ediInput->setText(QStringLiteral("新的名字"));
            if (how == QLatin1String("ok"))
                form->ppsbOk->PerformClick();
            else if (how == QLatin1String("cancel"))
                form->ppsbCancel->PerformClick();
            else if (how == QLatin1String("close"))
                form->psbClose->PerformClick();
            else {
                // Sent straight to the field, so this case does not depend on the window being
                // active or on the focus.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(form->ediInput, &enter);
            }
        });
        QString text = QStringLiteral("旧名字");
        // A start value that ShowInputEdit has to replace, so a result it failed to set does not
        // pass for an answer.
        int result = -1;
        ShowInputEdit(QStringLiteral("重命名"), QStringLiteral("请输入新的名称："), text, result);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(text, QStringLiteral("新的名字"));
        EXPECT_EQ(startText, QStringLiteral("旧名字"));
        EXPECT_EQ(title, QStringLiteral("重命名"));
        EXPECT_EQ(prompt, QStringLiteral("请输入新的名称："));
        // The frame: close button 25 from the right edge, the body under the
        // 27-pixel title strip inside 1-pixel borders.
        EXPECT_EQ(client, QRect(0, 0, 268, 171));
        EXPECT_EQ(close, QRect(268 - 25, 5, 16, 16));
        // The body is 171 - 27 - 1 = 143 high and 266 wide from x = 1, which leaves one pixel free
        // at the right and at the bottom of the 268 by 171 form.
        EXPECT_EQ(body, QRect(1, 27, 266, 171 - 27 - 1));
        EXPECT_EQ(edit, QRect(43, 46, 186, 17));
    }
}

// From the keyboard: Enter in the field or on OK confirms, Enter on cancel
// or the close button and Esc anywhere cancel; the typed text comes back
// in every case.
TEST_F(DialogsTest, ShowInputEditAnswersTheKeys)
{
    // The cases also fix the Tab order: one Tab from the field reaches OK, two reach cancel and
    // three the close button.
    const struct {
        const char* name;
        QList<Qt::Key> keys;
        int expected;
    } cases[] = {{"Return in the field", {Qt::Key_Return}, mrOk},
                 {"Tab Enter", {Qt::Key_Tab, Qt::Key_Enter}, mrOk},
                 {"Tab Tab Return", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, mrCancel},
                 {"Tab Tab Tab Space", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}, mrCancel},
                 {"Esc in the field", {Qt::Key_Escape}, mrCancel},
                 {"Tab Esc", {Qt::Key_Tab, Qt::Key_Escape}, mrCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        WhenModalIs<TFrmInputEdit>([&](TFrmInputEdit* form) {
            QApplication::setActiveWindow(form);  // as the window manager does
            ASSERT_EQ(QApplication::focusWidget(), form->ediInput);
            // Typed without moving the caret first. The expected "单元 two" therefore also checks
            // that the form opens with the caret at the end and the old text not selected, as a
            // selection would be replaced.
            QTest::keyClicks(form->ediInput, QStringLiteral(" two"));
            for (Qt::Key key : c.keys)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, key);
            // As above, tells an answer by the keys from the fallback, which would also give
            // mrCancel.
            answered = form->ModalResult() != mrNone;
            if (!answered)
                form->psbClose->PerformClick();
        });
        QString text = QStringLiteral("单元");
        int result = -1;
        ShowInputEdit(QStringLiteral("添加目录"), QStringLiteral("请输入目录名称"), text, result);
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(text, QStringLiteral("单元 two"));
    }
}

// A confirmation and an input prompt of several lines, and of a line wider
// than the screen, show every line: the texts keep every letter, the lines
// stand above the buttons (the input field below the prompt), and the
// dialogs lie inside the screen's free area. Enter still answers them.
TEST_F(DialogsTest, QuestionsAndPromptsOfSeveralLinesShowEveryLine)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Strips all white space, Unicode spaces included, so a text wrapped by the dialog compares
    // equal to the original as long as no letter is lost.
    const auto letters = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption));
        return text;
    };
    // The first text brings its own two line breaks. The second has none and about 200 characters,
    // so each break found in it later was put there by the dialog.
    const QString texts[] = {
        QStringLiteral("已存在同名的课件：\n课文一\n是否覆盖？"),
        QStringLiteral("确定要删除【") + QString(200, QChar(0x8BFE)) + QStringLiteral("】？"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(12).toStdString());
        QString shown;
        QRect box, label, ok, cancel;
        WhenModalIs<TFrmShowQuestionInfo>([&](TFrmShowQuestionInfo* form) {
            shown = form->labInfo->text();
            // In screen coordinates, as it is compared with the screen's free area; the label and
            // the buttons are measured inside the form.
            box = form->frameGeometry();
            label = form->labInfo->geometry();
            ok = form->psbOk->geometry();
            cancel = form->ppsbCancel->geometry();
            QApplication::setActiveWindow(form);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Return);
        });
        EXPECT_TRUE(ShowQuestionInfo(text));
        EXPECT_EQ(letters(shown), letters(text));
        // Two breaks mean at least three lines: the first text has to keep its own, the second has
        // to be wrapped at least twice.
        EXPECT_GE(shown.count(QChar(u'\n')), 2);
        // Each line is measured by itself, since one line wider than the label would be cut off
        // even if the label is high enough.
        for (const QString& line : shown.split(QChar(u'\n')))
            EXPECT_LE(TextWidthOf(TFont(), line), label.width());
        EXPECT_LE(label.bottom(), ok.top());
        EXPECT_EQ(ok.top(), cancel.top());
        EXPECT_LE(cancel.right(), box.width());
        EXPECT_TRUE(room.contains(box));
    }

    // Holds one break of its own, so the check for two below requires the long second line to be
    // wrapped at least once.
    const QString prompt = QStringLiteral("请输入名称\n（不能含有 / 或 \\ ，") + QString(40, QChar(0x5B57)) +
                           QStringLiteral("）");
    QString shownPrompt;
    QRect client, label, edit, ok, frame;
    WhenModalIs<TFrmInputEdit>([&](TFrmInputEdit* form) {
        shownPrompt = form->labInputCaption->text();
        client = form->frameGeometry();
        // The prompt, the field, the OK button and the frame may have different parents. Mapping
        // them all to the form puts them in one coordinate system, which the order checks below
        // rely on.
        label = QRect(form->labInputCaption->mapTo(form, QPoint(0, 0)), form->labInputCaption->size());
        edit = QRect(form->ediInput->mapTo(form, QPoint(0, 0)), form->ediInput->size());
        ok = QRect(form->ppsbOk->mapTo(form, QPoint(0, 0)), form->ppsbOk->size());
        frame = QRect(form->Shape1->mapTo(form, QPoint(0, 0)), form->Shape1->size());
        QApplication::setActiveWindow(form);
        QTest::keyClick(form->ediInput, Qt::Key_Return);
    });
    QString text = QStringLiteral("课文");
    int result = -1;
    ShowInputEdit(QStringLiteral("重命名"), prompt, text, result);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(letters(shownPrompt), letters(prompt));
    EXPECT_GE(shownPrompt.count(QChar(u'\n')), 2);
    for (const QString& line : shownPrompt.split(QChar(u'\n')))
        EXPECT_LE(TextWidthOf(TFont(), line), label.width());
    EXPECT_LE(label.right(), frame.right());
    EXPECT_LE(label.bottom(), edit.top()) << "the field covers the prompt";
    EXPECT_LE(edit.bottom(), frame.bottom());
    EXPECT_LE(frame.bottom(), ok.top());
    EXPECT_LE(ok.bottom(), client.height());
    EXPECT_TRUE(room.contains(client));
}

// A folder tree that stands in for the user's home folder while a test runs.
class SelectDirTest : public DialogsTest {
protected:
    // HOME is changed before a test creates a form, because the tree's first item is the home
    // folder. Each entry serves a check: "Beta" beside "alpha" shows how case is sorted, "empty"
    // has nothing to expand, and ".hidden" and notes.txt must not be listed.
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FHome.path().toLocal8Bit());
        QDir home(FHome.path());
        for (const char* sub : {"gamma", "alpha/inner", "Beta", "empty", ".hidden/inside"})
            ASSERT_TRUE(home.mkpath(QString::fromLatin1(sub)));
        QFile file(home.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override { qputenv("HOME", FOldHome); }

    QString Home() const { return FHome.path(); }

    static QStringList ChildNames(QTreeWidgetItem* node)
    {
        QStringList names;
        for (int i = 0; i < node->childCount(); ++i)
            names << node->child(i)->text(0);
        return names;
    }
    // Looks only at direct children that are already in the tree, so the node has to be expanded
    // first; nullptr means the name is not listed.
    static QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& name)
    {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == name)
                return node->child(i);
        return nullptr;
    }

private:
    // Deletes the folder tree when the fixture is destroyed, which is after TearDown has put HOME
    // back. Each test gets a fixture, and so a tree, of its own.
    QTemporaryDir FHome;
    QByteArray FOldHome;
};

TEST_F(SelectDirTest, ListsSubFoldersSortedAndOnlyOnFirstExpansion)
{
    TFrmSelectDir form;
    ASSERT_EQ(form.tvDir->topLevelItemCount(), 2);
    QTreeWidgetItem* home = form.tvDir->topLevelItem(0);
    QTreeWidgetItem* root = form.tvDir->topLevelItem(1);
    EXPECT_EQ(home->data(0, TFrmSelectDir::PathRole).toString(), Home());
    EXPECT_EQ(root->data(0, TFrmSelectDir::PathRole).toString(), QStringLiteral("/"));
    EXPECT_EQ(root->text(0), QStringLiteral("/"));
    // The arrow has to show although there are no children yet; without it the user could not open
    // the folder and so trigger the listing.
    EXPECT_EQ(home->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(home->childCount(), 0);

    form.tvDir->expandItem(home);
    // Sorted without regard to case: by character code "Beta" would come before "alpha".
    EXPECT_EQ(ChildNames(home), (QStringList{"alpha", "Beta", "empty", "gamma"}));
    QTreeWidgetItem* alpha = Child(home, QStringLiteral("alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->data(0, TFrmSelectDir::PathRole).toString(), Home() + QStringLiteral("/alpha"));
    EXPECT_EQ(alpha->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(alpha->childCount(), 0);  // not listed before it is opened
    EXPECT_EQ(Child(home, QStringLiteral("empty"))->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    // A later expansion lists nothing again, even when the folder changed.
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("delta")));
    // Collapsed first, because expanding an item that is already open does nothing and would not
    // test the second expansion. The count stays at 4 although "delta" makes five visible folders
    // on disk.
    form.tvDir->collapseItem(home);
    form.tvDir->expandItem(home);
    EXPECT_EQ(home->childCount(), 4);

    form.tvDir->expandItem(alpha);
    EXPECT_EQ(ChildNames(alpha), QStringList{"inner"});
    EXPECT_EQ(alpha->child(0)->data(0, TFrmSelectDir::PathRole).toString(), Home() + QStringLiteral("/alpha/inner"));
}

TEST_F(SelectDirTest, ReturnsTheChosenFolderOrNothing)
{
    const struct {
        const char* choice;  // a folder under home, "/" for the root, or "cancel"/"close" after choosing Beta
        QString expected;
    } cases[] = {
        {"Beta", Home() + QStringLiteral("/Beta")},
        {"/", QStringLiteral("/")},
        {"cancel", QString()},
        {"close", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const QString choice = QString::fromLatin1(c.choice);
        WhenModalIs<TFrmSelectDir>([&](TFrmSelectDir* form) {
            QTreeWidgetItem* home = form->tvDir->topLevelItem(0);
            form->tvDir->expandItem(home);
            // The root is the second top-level item. In the cancel and close cases Beta is
            // selected as well, so the empty path comes from the button and not from a missing
            // selection.
            if (choice == QLatin1String("/"))
                form->tvDir->setCurrentItem(form->tvDir->topLevelItem(1));
            else
                form->tvDir->setCurrentItem(Child(home, QStringLiteral("Beta")));
            if (choice == QLatin1String("cancel"))
                form->ppsbCancel->PerformClick();
            else if (choice == QLatin1String("close"))
                form->psbClose->PerformClick();
            else
                form->ppsbOk->PerformClick();
        });
        // Filled in beforehand to show that a cancelled dialog clears the path instead of leaving
        // the old one.
        QString path = QStringLiteral("/left/over");
        SelectDirectory(path);
        EXPECT_EQ(path, c.expected);
    }
}

// From the keyboard: Tab into the tree, arrows to a folder, Enter takes it;
// Esc leaves the path empty.
TEST_F(SelectDirTest, TheKeysChooseAFolderOrCancel)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Esc" : "Enter");
        QString current;
        WhenModalIs<TFrmSelectDir>([&](TFrmSelectDir* form) {
            QApplication::setActiveWindow(form);  // as the window manager does
            // Presses Tab until the tree has the focus, at most 5 times, so a tree that Tab cannot
            // reach fails the check below instead of looping for ever.
            for (int i = 0; i < 5 && QApplication::focusWidget() != form->tvDir; ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), form->tvDir);
            form->tvDir->setCurrentItem(form->tvDir->topLevelItem(0));
            QTest::keyClick(form->tvDir, Qt::Key_Right);  // opens the home folder
            QTest::keyClick(form->tvDir, Qt::Key_Down);   // its first folder
            // Read before the last key, which closes the form. It is alpha, the first in the
            // sorted list, and in the Esc round it proves that a folder was selected when the path
            // came back empty.
            current = form->tvDir->currentItem()->data(0, TFrmSelectDir::PathRole).toString();
            QTest::keyClick(form->tvDir, cancel ? Qt::Key_Escape : Qt::Key_Return);
            // Closes the form if the key did not, so that SelectDirectory returns and the checks
            // can report it.
            if (form->ModalResult() == mrNone)
                form->psbClose->PerformClick();
        });
        QString path = QStringLiteral("/left/over");
        SelectDirectory(path);
        EXPECT_EQ(current, Home() + QStringLiteral("/alpha"));
        EXPECT_EQ(path, cancel ? QString() : current);
    }
}

TEST_F(SelectDirTest, OkWithoutAnExistingFolderShowsAMessageAndStaysOpen)
{
    QStringList messages;
    bool openAfterNoSelection = false;
    bool openAfterVanishedFolder = false;
    WhenModalIs<TFrmSelectDir>([&](TFrmSelectDir* form) {
        QString message;
        // Registered before the click, because the message box opens inside PerformClick and holds
        // it until it is answered. When the click returns, message is filled.
        AnswerNextInfo(message);
        form->ppsbOk->PerformClick();  // nothing selected
        messages << message;
        // The folder dialog must be visible and again the topmost modal window, which also shows
        // that the message box is gone.
        openAfterNoSelection = form->isVisible() && QApplication::activeModalWidget() == form;

        QTreeWidgetItem* home = form->tvDir->topLevelItem(0);
        form->tvDir->expandItem(home);
        form->tvDir->setCurrentItem(Child(home, QStringLiteral("gamma")));
        // Removed on disk after it was selected. The tree does not list the home folder again, so
        // the item stays selected and OK meets a path that no longer exists.
        QDir(Home()).rmdir(QStringLiteral("gamma"));
        AnswerNextInfo(message);
        form->ppsbOk->PerformClick();  // the folder is gone
        messages << message;
        openAfterVanishedFolder = form->isVisible() && QApplication::activeModalWidget() == form;

        // A folder that still exists, so this OK closes the dialog and lets SelectDirectory
        // return. It also shows that the two refusals did not spoil a later choice.
        form->tvDir->setCurrentItem(Child(home, QStringLiteral("empty")));
        form->ppsbOk->PerformClick();
    });
    QString path;
    SelectDirectory(path);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("请选择文件夹！"),
                                     QStringLiteral("选择的文件夹不合法，请重新选择目录！")}));
    EXPECT_TRUE(openAfterNoSelection);
    EXPECT_TRUE(openAfterVanishedFolder);
    EXPECT_EQ(path, Home() + QStringLiteral("/empty"));
}

}  // namespace
