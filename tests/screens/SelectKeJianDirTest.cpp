// The courseware folder chooser: the library's folders of one kind, the
// package path built from the name box, the overwrite question, new folders
// in both trees, and names or links that would lead out of the library.

#include "ProgramFolder.h"
#include "ScreensTestSupport.h"
#include "UDataOperaterFun.h"
#include "UFrmSelectKeJianDir.h"
#include "UPiboComponent.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A click at the centre of a widget as drawn.
void ClickKeJianButton(QWidget* widget)
{
    // A failed assertion leaves only this helper; the calling test runs on with nothing clicked.
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A click on a tree node where it is drawn.
void ClickNode(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // ChildNamed returns null for a missing folder, and that ends up here as a test failure
    // instead of a crash.
    ASSERT_NE(item, nullptr);
    // Scrolling comes first because the rectangle is in viewport coordinates and changes with the
    // scroll position.
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    // An item below a collapsed parent has an empty rectangle, so a click can only reach nodes the
    // user could see.
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Looks at direct children only and returns the first match. A null parent gives null, so lookups
// can be chained.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// Sorted, so comparisons do not depend on the tree's order; expected lists must be written in
// sorted order too, "Unit 2" before "第二册".
QStringList ChildTexts(const QTreeWidgetItem* parent)
{
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts << parent->child(i)->text(0);
    texts.sort();
    return texts;
}

// Shows the chooser through the makers' entry point and runs drive on it
// while it is open; the result is the returned path.
QString RunChooser(int kind, QTreeWidget* library, const std::function<void(TFrmSelectKeJianDir*)>& drive)
{
    bool driven = false;
    // Set up before SelectKeJianDir is called, since drive has to run while that call is still in
    // progress. The lambda may capture locals by reference because they outlive the call.
    WhenModalShown([&](QWidget* modal) {
        auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
        if (!form)
            return;
        driven = true;
        drive(form);
        // Closes a chooser that drive left open, after a refused OK or a failed assertion in
        // drive; otherwise SelectKeJianDir would keep waiting.
        if (form->isVisible() && form->ModalResult() == mrNone)
            ClickKeJianButton(form->ppsbCancel);
    });
    // Starts out non-empty, so an empty result shows that the call itself cleared the path.
    QString path = QStringLiteral("left over");
    SelectKeJianDir(kind, library, path);
    // Without this check, a chooser that never appeared would skip every expectation inside drive
    // unnoticed.
    EXPECT_TRUE(driven);
    return path;
}

// The disk holds more than the Library tree does: "Unit 2" and "电影" exist only as folders. A child
// that turns up under the library's "Book 1" node must therefore have been added by the chooser.
class SelectKeJianDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SystemPara is global and outlives a test; a lesson left in FilePath would be preselected
        // in the next chooser.
        SystemPara.FilePath.clear();
        ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("audio/Book 1/Unit 2"))));
        ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("video/电影"))));
        Env.Write(QStringLiteral("audio/Book 1/lesson.pibo"));
        Env.Write(QStringLiteral("audio/loose.pibo"));
        // The main window's tree, as far as the chooser touches it.
        AddLibraryRoots(Library);
        auto* book = new QTreeWidgetItem(Library.topLevelItem(0), QStringList{QStringLiteral("Book 1")});
        TTreeNodeData data;
        data.Kind = 1;
        data.Path = ProgramFolder() + QStringLiteral("audio/Book 1");
        SetTreeNodeData(book, data);
        // The video root is made current so that a test on the audio side can tell whether the
        // chooser disturbs the library's selection.
        Library.setCurrentItem(Library.topLevelItem(1));
    }
    void TearDown() override { SystemPara.FilePath.clear(); }

    TWindowTestEnvironment Env;
    TDialogRecorder Dialogs;
    QTreeWidget Library;
};

TEST_F(SelectKeJianDirTest, ListsTheFoldersOfOneKindWithTheirPaths)
{
    // A link back up the tree and a link out of the library are not followed.
    ASSERT_TRUE(QFile::link(Env.File(QStringLiteral("audio/Book 1")), Env.File(QStringLiteral("audio/Book 1/Unit 2/loop"))));
    ASSERT_TRUE(QFile::link(QDir::rootPath(), Env.File(QStringLiteral("audio/outside"))));
    const struct {
        int kind;
        const char* root;
        const char* folder;
        QStringList children;
    } cases[] = {{KeJianAudio, "音频课件", "audio", {"Book 1"}}, {KeJianVideo, "视频课件", "video", {"电影"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        RunChooser(c.kind, &Library, [&](TFrmSelectKeJianDir* form) {
            // A failed assertion in here ends only the lambda; RunChooser then cancels the dialog
            // and the loop goes on to the next kind.
            ASSERT_EQ(form->tvMain->topLevelItemCount(), 1);
            QTreeWidgetItem* root = form->tvMain->topLevelItem(0);
            EXPECT_EQ(root->text(0), QString::fromUtf8(c.root));
            const TTreeNodeData rootData = TreeNodeData(root);
            EXPECT_EQ(rootData.Kind, 0);
            EXPECT_EQ(rootData.IsVideo, c.kind == KeJianVideo);
            EXPECT_EQ(rootData.Path, ProgramFolder() + QLatin1String(c.folder));
            EXPECT_EQ(ChildTexts(root), c.children);  // no packages, no links
            EXPECT_TRUE(root->isExpanded());
            // FilePath is empty in this test, so there is no lesson whose folder could be
            // preselected.
            EXPECT_TRUE(form->tvMain->selectedItems().isEmpty());
            if (c.kind == KeJianAudio) {
                QTreeWidgetItem* book = ChildNamed(root, QStringLiteral("Book 1"));
                ASSERT_NE(book, nullptr);
                EXPECT_EQ(ChildTexts(book), QStringList{"Unit 2"});
                EXPECT_TRUE(book->isExpanded());
                const TTreeNodeData unit = TreeNodeData(book->child(0));
                EXPECT_EQ(unit.Kind, 1);
                EXPECT_FALSE(unit.IsVideo);
                EXPECT_EQ(unit.Path, ProgramFolder() + QStringLiteral("audio/Book 1/Unit 2"));
                EXPECT_EQ(book->child(0)->childCount(), 0);  // "loop" is a link
            }
        });
    }
}

TEST_F(SelectKeJianDirTest, OkBuildsThePackagePathFromTheNameBox)
{
    // node has three meanings: a null pointer clicks nothing, "" clicks the root, and other text
    // names a folder directly below it. Only the last suffix typed is replaced: "a.b.c" becomes
    // "a.b.pibo", and "x.vpibo" in the audio chooser becomes "x.pibo".
    const struct {
        const char* name;
        int kind;
        const char* node;  // "" the root, else a folder under it
        const char* typed;
        const char* path;     // the result under the program folder; "" none
        const char* message;  // the information shown, "" none
    } cases[] = {
        {"root of audio", KeJianAudio, "", "new", "audio/new.pibo", ""},
        {"a.b.c", KeJianAudio, "Book 1", "a.b.c", "audio/Book 1/a.b.pibo", ""},
        {"typed extension of the other kind", KeJianAudio, "", "x.vpibo", "audio/x.pibo", ""},
        {"blanks around stay", KeJianAudio, "", " 第一课 ", "audio/ 第一课 .pibo", ""},
        {"video", KeJianVideo, "电影", "片段", "video/电影/片段.vpibo", ""},
        {"a typed folder part is dropped", KeJianAudio, "", "../../etc/x", "audio/x.pibo", ""},
        {"only an extension", KeJianAudio, "", ".pibo", "", "请输入课件名称！"},
        {"blank", KeJianAudio, "", "   ", "", "请输入课件名称！"},
        {"no folder chosen", KeJianAudio, nullptr, "x", "", "请选择目录！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dialogs lives through the whole loop, so messages of the previous case have to go before
        // the next one is compared.
        Dialogs.Infos.clear();
        bool stayed = false;
        const QString path = RunChooser(c.kind, &Library, [&](TFrmSelectKeJianDir* form) {
            QTreeWidgetItem* root = form->tvMain->topLevelItem(0);
            if (c.node)
                ClickNode(form->tvMain, *c.node ? ChildNamed(root, QString::fromUtf8(c.node)) : root);
            form->ediKeJianName->setText(QString::fromUtf8(c.typed));
            ClickKeJianButton(form->ppsbOk);
            // A refused OK leaves the result at mrNone. It has to be read here, since RunChooser
            // cancels the dialog right after this lambda.
            stayed = form->ModalResult() == mrNone;
        });
        // QString compares null and empty as equal, so the expected QString() matches any empty
        // path.
        EXPECT_EQ(path, *c.path ? ProgramFolder() + QString::fromUtf8(c.path) : QString());
        EXPECT_EQ(Dialogs.Infos, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        // Ties the two outcomes together: the dialog stays open exactly in the cases that show a
        // message.
        EXPECT_EQ(stayed, *c.message != 0);
        EXPECT_TRUE(Dialogs.Questions.isEmpty());
    }
}

// Cancel and the title bar's close button, each clicked where drawn, give no
// path even with a folder chosen and a name typed, and make nothing.
TEST_F(SelectKeJianDirTest, CancelAndCloseGiveNoPath)
{
    for (const char* button : {"ppsbCancel", "psbClose"}) {
        SCOPED_TRACE(button);
        // Stays mrNone if the lambda gives up early, so the mrCancel check below fails then as
        // well.
        int result = mrNone;
        const QString path = RunChooser(KeJianAudio, &Library, [&](TFrmSelectKeJianDir* form) {
            ClickNode(form->tvMain, form->tvMain->topLevelItem(0));
            form->ediKeJianName->setText(QStringLiteral("new"));
            auto* widget = form->findChild<QWidget*>(QString::fromLatin1(button));
            ASSERT_NE(widget, nullptr);
            ClickKeJianButton(widget);
            // Read before RunChooser gets to its own Cancel click, so mrCancel can only come from
            // the button under test.
            result = form->ModalResult();
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_TRUE(path.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/new.pibo"))));
        EXPECT_TRUE(Dialogs.Infos.isEmpty());
        EXPECT_TRUE(Dialogs.Questions.isEmpty());
    }
}

// With a library lesson in use, its name and folder come preselected, and
// OK asks before overwriting it; declining keeps the dialog open.
TEST_F(SelectKeJianDirTest, PreselectsTheLessonInUseAndAsksBeforeOverwriting)
{
    const QString lesson = Env.File(QStringLiteral("audio/Book 1/lesson.pibo"));
    SystemPara.FilePath = lesson;
    // One answer is used per question: the first OK is declined, the second accepted.
    Dialogs.QuestionAnswers = {false, true};
    bool openAfterNo = false;
    const QString path = RunChooser(KeJianAudio, &Library, [&](TFrmSelectKeJianDir* form) {
        // The box shows the name with its extension. OK replaces that extension by the same one,
        // so the unchanged name leads back to the existing file and raises the question.
        EXPECT_EQ(form->ediKeJianName->text(), QStringLiteral("lesson.pibo"));
        const QList<QTreeWidgetItem*> selected = form->tvMain->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(TreeNodeData(selected.first()).Path, Env.File(QStringLiteral("audio/Book 1")));
        ClickKeJianButton(form->ppsbOk);
        // Taken between the two clicks, because the second OK closes the dialog.
        openAfterNo = form->isVisible() && form->ModalResult() == mrNone;
        ClickKeJianButton(form->ppsbOk);
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(path, lesson);
    EXPECT_EQ(Dialogs.Questions, (QStringList{"课件已经存在，是否覆盖？", "课件已经存在，是否覆盖？"}));

    // A media file outside the library preselects nothing.
    SystemPara.FilePath = Env.File(QStringLiteral("temp/a.wav"));
    // temp/ lies inside the program folder but under neither library root, so being in the program
    // folder is not enough for a preselection.
    RunChooser(KeJianAudio, &Library, [&](TFrmSelectKeJianDir* form) {
        EXPECT_TRUE(form->ediKeJianName->text().isEmpty());
        EXPECT_TRUE(form->tvMain->selectedItems().isEmpty());
    });
}

TEST_F(SelectKeJianDirTest, NewFolderJoinsBothTreesUnselected)
{
    // One entry is used per name prompt, in this order: created, already there, blank, cancelled.
    // The first click below finds no folder selected and is refused before any prompt, so five
    // clicks need only four entries.
    Dialogs.Inputs = {{QStringLiteral("第二册"), true}, {QStringLiteral("第二册"), true}, {QStringLiteral("  "), true},
                      {QStringLiteral("ignored"), false}};
    QTreeWidgetItem* libraryBook = Library.topLevelItem(0)->child(0);
    RunChooser(KeJianAudio, &Library, [&](TFrmSelectKeJianDir* form) {
        ClickKeJianButton(form->ppsbAddDir);  // nothing selected yet
        QTreeWidgetItem* book = ChildNamed(form->tvMain->topLevelItem(0), QStringLiteral("Book 1"));
        ClickNode(form->tvMain, book);
        // This works only because a new folder does not take the selection. If it did, the second
        // "第二册" would be made inside the first and would not collide with it.
        for (int i = 0; i < 4; ++i)
            ClickKeJianButton(form->ppsbAddDir);
        EXPECT_EQ(ChildTexts(book), (QStringList{"Unit 2", "第二册"}));
        QTreeWidgetItem* added = ChildNamed(book, QStringLiteral("第二册"));
        ASSERT_NE(added, nullptr);
        EXPECT_FALSE(added->isSelected());
        EXPECT_EQ(form->tvMain->selectedItems(), QList<QTreeWidgetItem*>{book});
        const TTreeNodeData data = TreeNodeData(added);
        EXPECT_EQ(data.Kind, 1);
        EXPECT_EQ(data.Path, Env.File(QStringLiteral("audio/Book 1/第二册")));
    });
    EXPECT_TRUE(QFileInfo(Env.File(QStringLiteral("audio/Book 1/第二册"))).isDir());
    // Three messages for five clicks: the successful creation and the cancelled prompt say
    // nothing.
    EXPECT_EQ(Dialogs.Infos, (QStringList{"请选择要创建目录的父目录！", "此目录名已经存在，请重新设置一个目录名。",
                                          "目录名不能为空"}));
    // The count is one although "Unit 2" is on the disk too: the chooser adds just the new folder
    // to the library's node and does not list the directory again.
    ASSERT_EQ(libraryBook->childCount(), 1);
    EXPECT_EQ(libraryBook->child(0)->text(0), QStringLiteral("第二册"));
    EXPECT_EQ(TreeNodeData(libraryBook->child(0)).Path, Env.File(QStringLiteral("audio/Book 1/第二册")));
    EXPECT_EQ(Library.selectedItems(), QList<QTreeWidgetItem*>{Library.topLevelItem(1)});
}

// A folder name that is a path or a step up would make a folder elsewhere.
TEST_F(SelectKeJianDirTest, RefusesFolderNamesThatLeaveTheSelectedFolder)
{
    // A backslash is an ordinary character in a POSIX file name, yet "..\x" has to be refused like
    // the names with a slash.
    const QString names[] = {QStringLiteral("../escaped"), QStringLiteral("a/b"), QStringLiteral("..\\x"),
                             QStringLiteral("."), QStringLiteral("..")};
    // true means the prompt was confirmed, so the refusals come from the names and not from a
    // cancelled input.
    for (const QString& name : names)
        Dialogs.Inputs << qMakePair(name, true);
    RunChooser(KeJianAudio, &Library, [&](TFrmSelectKeJianDir* form) {
        QTreeWidgetItem* book = ChildNamed(form->tvMain->topLevelItem(0), QStringLiteral("Book 1"));
        ClickNode(form->tvMain, book);
        // One click for each queued name, with "Book 1" selected throughout; the loop bound and
        // the queue must stay equal.
        for (int i = 0; i < int(std::size(names)); ++i)
            ClickKeJianButton(form->ppsbAddDir);
        EXPECT_EQ(ChildTexts(book), QStringList{"Unit 2"});
    });
    // Each name must give this message exactly once, so a name that was accepted or passed over
    // silently changes the list.
    EXPECT_EQ(Dialogs.Infos, QStringList(std::size(names), QStringLiteral("创建目录失败！")));
    // Seen from "Book 1", "../escaped" would land beside it in audio/, and "a/b" would at least
    // leave the folder "a" inside it.
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/escaped"))));
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/Book 1/a"))));
    EXPECT_EQ(QDir(Env.File(QStringLiteral("audio/Book 1"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"Unit 2"});
    // The library's node starts without children, so zero shows that no refused name reached the
    // second tree.
    EXPECT_EQ(Library.topLevelItem(0)->child(0)->childCount(), 0);
}

}  // namespace
