// The main window's frame, courseware library, media list and recent list on
// a temporary program folder.

#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmIni.h"
#include "UFrmMain.h"
#include "UFrmSelectDir.h"
#include "UPiboComponent.h"
#include "UWebLinks.h"
#include "SmallDisk.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>
#include <QtGui/QAction>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The texts below an item, sorted (the disk gives no order), folders marked with '/'.
QStringList Children(QTreeWidgetItem* item)
{
    // The mark is added before the sort, so a folder and a package of the same base name stay
    // apart. The sort goes by character code, capitals before small letters, which is why the
    // expected lists read "Empty/", "Lessons/", "top". The item must exist: it is used without a
    // check.
    QStringList texts;
    // Kind is 1 for a folder, 0 for a library root and -1 for a package, so a package and a media
    // file come out with their bare text.
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0) + (TreeNodeData(item->child(i)).Kind == 1 ? QStringLiteral("/") : QString());
    texts.sort();
    return texts;
}

// The first column of the first row as a number. A statement that fails or gives no row yields -1,
// which no count(*) can give, so a broken query is not taken for an empty table.
int CountRows(const QString& sql)
{
    QSqlQuery query(DataInterface->Connection());
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

// A new fixture, and with it a new Env, is made for each test. The tests put their files and rows
// in place first and call Make() afterwards, because the window fills its lists from the disk and
// the database as it starts.
class MainWindowTest : public ::testing::Test {
protected:
    TWindowTestEnvironment Env;

    // The caller owns the window. Handling the pending events after show() lets the layout settle
    // before a test measures or clicks. Destroying the window and calling Make() again stands for
    // a restart of the program on the same folder and database.
    std::unique_ptr<TFrmMain> Make()
    {
        auto main = std::make_unique<TFrmMain>();
        main->show();
        ProcessEvents();
        return main;
    }
};

// Each library takes one exact extension, .pibo for audio and .vpibo for video. The files that
// differ by case, by library or by having no base name lie beside good ones, so a filter that is
// too loose shows up as an extra entry.
TEST_F(MainWindowTest, TheLibraryMirrorsTheDisk)
{
    Env.Write(QStringLiteral("audio/Lessons/one.pibo"));
    Env.Write(QStringLiteral("audio/Lessons/two.PIBO"));      // not this extension: case counts
    Env.Write(QStringLiteral("audio/Lessons/three.vpibo"));   // a video package in the audio library
    Env.Write(QStringLiteral("audio/Lessons/Deeper/four.pibo"));
    Env.Write(QStringLiteral("audio/.PIBO"));                 // a name without a base
    Env.Write(QStringLiteral("audio/top.pibo"));
    QDir().mkpath(Env.File(QStringLiteral("audio/Empty")));
    Env.Write(QStringLiteral("video/film.vpibo"));
    Env.Write(QStringLiteral("video/wrong.pibo"));
    auto main = Make();

    QTreeWidgetItem* audio = FindTreeItem(main->tvMain, {QStringLiteral("音频课件")});
    QTreeWidgetItem* video = FindTreeItem(main->tvMain, {QStringLiteral("视频课件")});
    ASSERT_TRUE(audio && video);
    // three.vpibo and two.PIBO are left out one level down, .PIBO at this level. The empty folder
    // is still listed, since folders are shown whether or not they hold packages.
    EXPECT_EQ(Children(audio), (QStringList{QStringLiteral("Empty/"), QStringLiteral("Lessons/"), QStringLiteral("top")}));
    EXPECT_EQ(Children(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons")})),
              (QStringList{QStringLiteral("Deeper/"), QStringLiteral("one")}));
    EXPECT_EQ(Children(video), QStringList{QStringLiteral("film")});

    const TTreeNodeData root = TreeNodeData(audio);
    EXPECT_EQ(root.Kind, 0);
    EXPECT_FALSE(root.IsVideo);
    EXPECT_EQ(root.Path, Env.File(QStringLiteral("audio")));
    // Nodes are looked up by their shown text, which has no extension, while the Path kept in the
    // node has it. Code that touches the disk must therefore use Path and not the text.
    const TTreeNodeData four =
        TreeNodeData(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons"), QStringLiteral("Deeper"),
                                         QStringLiteral("four")}));
    EXPECT_EQ(four.Kind, -1);
    EXPECT_EQ(four.Path, Env.File(QStringLiteral("audio/Lessons/Deeper/four.pibo")));
    const TTreeNodeData film = TreeNodeData(FindTreeItem(main->tvMain, {QStringLiteral("视频课件"), QStringLiteral("film")}));
    EXPECT_TRUE(film.IsVideo);
    // Image 2 is the picture of a video package; an audio package carries 1, as the test of adding
    // a package checks.
    EXPECT_EQ(FindTreeItem(main->tvMain, {QStringLiteral("视频课件"), QStringLiteral("film")})->data(0, TreeNodeImageRole), 2);
    // At the start the audio root is the current node and the library page, index 0, is the one in
    // front.
    EXPECT_EQ(main->tvMain->currentItem(), audio);
    EXPECT_EQ(main->nbMain->currentIndex(), 0);
}

TEST_F(MainWindowTest, TheLibraryFollowsNoLinks)
{
    // A loop back up the tree, a folder and a package outside the library:
    // the walk ends and lists none of them.
    Env.Write(QStringLiteral("audio/Lessons/one.pibo"));
    Env.Write(QStringLiteral("elsewhere/far.pibo"));
    // QFile::link takes the target first and the name of the new link second, so
    // audio/Lessons/loop points back up to audio. A walk that followed it would go through Lessons
    // again and again.
    ASSERT_TRUE(QFile::link(Env.File(QStringLiteral("audio")), Env.File(QStringLiteral("audio/Lessons/loop"))));
    ASSERT_TRUE(QFile::link(Env.File(QStringLiteral("elsewhere")), Env.File(QStringLiteral("audio/outside"))));
    ASSERT_TRUE(QFile::link(Env.File(QStringLiteral("elsewhere/far.pibo")), Env.File(QStringLiteral("audio/near.pibo"))));
    auto main = Make();

    QTreeWidgetItem* audio = FindTreeItem(main->tvMain, {QStringLiteral("音频课件")});
    ASSERT_TRUE(audio);
    // Neither "outside/" nor "near" is listed: links to folders and links to packages are both
    // passed over, even where the target has the right extension.
    EXPECT_EQ(Children(audio), QStringList{QStringLiteral("Lessons/")});
    EXPECT_EQ(Children(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons")})),
              QStringList{QStringLiteral("one")});
}

// A root takes new folders and nothing else, a folder takes everything but the deleting of a
// package, and a package can be deleted or renamed.
TEST_F(MainWindowTest, LibraryCommandsAreEnabledByNodeKind)
{
    Env.Write(QStringLiteral("audio/Lessons/one.pibo"));
    auto main = Make();
    const struct {
        QStringList Node;
        bool Add, Delete, AddDir, DeleteDir, Rename;
    } cases[] = {
        {{QStringLiteral("音频课件")}, false, false, true, false, false},
        {{QStringLiteral("音频课件"), QStringLiteral("Lessons")}, true, false, true, true, true},
        {{QStringLiteral("音频课件"), QStringLiteral("Lessons"), QStringLiteral("one")}, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node.join(u'/').toStdString());
        // The node has to be current before pmMainPopup() runs, as the states read below are those
        // for the current node.
        main->tvMain->setCurrentItem(FindTreeItem(main->tvMain, c.Node));
        main->pmMainPopup();
        EXPECT_EQ(main->miAdd->isEnabled(), c.Add);
        EXPECT_EQ(main->miDelete->isEnabled(), c.Delete);
        EXPECT_EQ(main->miAddDir->isEnabled(), c.AddDir);
        EXPECT_EQ(main->miDeleteDir->isEnabled(), c.DeleteDir);
        EXPECT_EQ(main->miRename->isEnabled(), c.Rename);
    }
    // Without a selected node each command says what it needs.
    main->tvMain->setCurrentItem(nullptr);
    TDialogRecorder dialogs;
    // The handlers are called directly because the last case left miAdd, miAddDir and miDeleteDir
    // disabled, and a disabled QAction ignores trigger(). No message would come from those
    // commands that way.
    main->miAddClick();
    main->miDeleteClick();
    main->miAddDirClick();
    main->miDeleteDirClick();
    main->miRenameClick();
    EXPECT_EQ(dialogs.Infos, (QStringList{QStringLiteral("请选择要添加课件所属的目录！"), QStringLiteral("请选择要删除的课件！"),
                                          QStringLiteral("请选择要创建目录的父目录！"), QStringLiteral("请选择要删除的目录！"),
                                          QStringLiteral("请选择要重命名的课件或目录！")}));
}

// A blank name and a name already there get messages of their own. Names with a separator and the
// two dot names all end in the general failure message, and nothing may appear on the disk for
// them.
TEST_F(MainWindowTest, FolderNamesAreCheckedAndStayInsideTheLibrary)
{
    Env.Write(QStringLiteral("audio/Lessons/one.pibo"));
    auto main = Make();
    QTreeWidgetItem* audio = FindTreeItem(main->tvMain, {QStringLiteral("音频课件")});
    const struct {
        const char* Name;
        const char* Message;  // null: created
    } cases[] = {
        {"", "目录名不能为空"},
        {"   ", "目录名不能为空"},
        {"Lessons", "此目录名已经存在，请重新设置一个目录名。"},
        {"../escaped", "创建目录失败！"},
        {"a/b", "创建目录失败！"},
        {"..", "创建目录失败！"},
        {".", "创建目录失败！"},
        {"新 目录", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromUtf8(c.Name);
        // A recorder for each case keeps the messages of one case out of the comparison of the
        // next.
        TDialogRecorder dialogs;
        // The pair answers the input box: the text typed, and whether the box was confirmed. The
        // answer must be queued before the command is triggered.
        dialogs.Inputs << qMakePair(name, true);
        // Set again for every case, so that each name is tried directly below the root wherever
        // the case before left the selection.
        main->tvMain->setCurrentItem(audio);
        main->miAddDir->trigger();
        if (c.Message) {
            EXPECT_EQ(dialogs.Infos, QStringList{QString::fromUtf8(c.Message)});
        } else {
            EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
            QTreeWidgetItem* node = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), name});
            ASSERT_NE(node, nullptr);
            // The new node must be usable at once: its Path has to name the folder just made,
            // without the library being read again.
            EXPECT_EQ(TreeNodeData(node).Path, Env.File(QStringLiteral("audio/") + name));
            EXPECT_TRUE(QFileInfo(Env.File(QStringLiteral("audio/") + name)).isDir());
        }
    }
    // "../escaped" counted from audio would land beside it in the program folder, and "a/b" could
    // leave a half-made audio/a behind. Both places are looked at, since the message alone does
    // not prove that nothing was created.
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/a"))));
    // Cancelling creates nothing and says nothing.
    TDialogRecorder dialogs;
    dialogs.Inputs << qMakePair(QStringLiteral("cancelled"), false);
    main->miAddDir->trigger();
    EXPECT_TRUE(dialogs.Infos.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/cancelled"))));
}

// Renaming changes the node in place, so the pointers taken before it stay good. The paths kept in
// the nodes further down contain the old folder name and must be rewritten along with it.
TEST_F(MainWindowTest, RenamingAFolderMovesTheNodesBelowIt)
{
    Env.Write(QStringLiteral("audio/Old/Inner/one.pibo"));
    Env.Write(QStringLiteral("audio/Other/two.pibo"));
    auto main = Make();
    QTreeWidgetItem* old = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Old")});
    ASSERT_NE(old, nullptr);

    const struct {
        const char* Text;
        const char* Message;
    } refused[] = {{"  ", "名称不能为空"},
                   {"Other", "此名称已经存在，请重新设置一个名称。"},
                   {"../Out", "目录名重命名失败，请检查目录是否已经被打开。"},
                   {"..", "目录名重命名失败，请检查目录是否已经被打开。"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Text);
        TDialogRecorder dialogs;
        dialogs.Inputs << qMakePair(QString::fromUtf8(c.Text), true);
        // The same node is used for every refusal, which works because a refused rename must leave
        // both its text and its folder as they were.
        main->tvMain->setCurrentItem(old);
        main->miRename->trigger();
        EXPECT_EQ(dialogs.Infos, QStringList{QString::fromUtf8(c.Message)});
        EXPECT_EQ(old->text(0), QStringLiteral("Old"));
    }
    // The package is still reachable under the old path, so none of the refused names moved the
    // folder on the disk, "../Out" included.
    EXPECT_TRUE(QFileInfo(Env.File(QStringLiteral("audio/Old/Inner/one.pibo"))).isFile());

    TDialogRecorder dialogs;
    dialogs.Inputs << qMakePair(QStringLiteral("New"), true);
    main->tvMain->setCurrentItem(old);
    main->miRename->trigger();
    EXPECT_TRUE(dialogs.Infos.isEmpty());
    EXPECT_EQ(old->text(0), QStringLiteral("New"));
    EXPECT_EQ(TreeNodeData(old).Path, Env.File(QStringLiteral("audio/New")));
    QTreeWidgetItem* one = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("New"), QStringLiteral("Inner"),
                                               QStringLiteral("one")});
    ASSERT_NE(one, nullptr);
    // The change reaches through the levels: audio/Old/Inner/one.pibo becomes
    // audio/New/Inner/one.pibo although only Old was renamed. A stale path here would make every
    // later command on the package miss its file.
    EXPECT_EQ(TreeNodeData(one).Path, Env.File(QStringLiteral("audio/New/Inner/one.pibo")));
    EXPECT_TRUE(QFileInfo(TreeNodeData(one).Path).isFile());
    EXPECT_EQ(TreeNodeData(one->parent()).Path, Env.File(QStringLiteral("audio/New/Inner")));

    // A package keeps its extension.
    dialogs.Inputs << qMakePair(QStringLiteral("First"), true);
    main->tvMain->setCurrentItem(one);
    main->miRename->trigger();
    // The text typed was "First" and the file is First.pibo. The user neither sees nor types the
    // extension, so the rename has to put it back.
    EXPECT_EQ(TreeNodeData(one).Path, Env.File(QStringLiteral("audio/New/Inner/First.pibo")));
    EXPECT_TRUE(QFileInfo(TreeNodeData(one).Path).isFile());
}

// One recorder serves the whole test, so the indexes into Infos and Questions follow the order of
// the steps. A step put in between shifts them.
TEST_F(MainWindowTest, DeletingFoldersAndPackages)
{
    Env.Write(QStringLiteral("audio/Full/one.pibo"));
    Env.Write(QStringLiteral("audio/Stray/notes.txt"));  // a file the library does not show
    QDir().mkpath(Env.File(QStringLiteral("audio/Empty")));
    auto main = Make();
    TDialogRecorder dialogs;

    main->tvMain->setCurrentItem(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Full")}));
    main->miDeleteDir->trigger();
    // A folder with nodes below it is refused before any question is asked, as the first question
    // recorded is the one about Stray.
    EXPECT_EQ(dialogs.Infos.value(0), QStringLiteral("此目录下存在子目录或课件，要删除此目录，请首先删除其子目录及课件。"));

    main->tvMain->setCurrentItem(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Stray")}));
    main->miDeleteDir->trigger();
    // Stray has no nodes, so the check on the tree lets it through and the question comes. With no
    // answer queued the recorder says yes; the removal then fails on notes.txt, and the node has
    // to stay because the folder does.
    EXPECT_EQ(dialogs.Questions.value(0), QStringLiteral("确定要删除【音频课件/Stray】？"));
    EXPECT_EQ(dialogs.Infos.value(1), QStringLiteral("删除目录失败！"));
    EXPECT_NE(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Stray")}), nullptr);

    // One "no" is queued, for the first of the two triggers below. The second finds the queue
    // empty, is answered yes and removes the folder. The node is still current in between, as a
    // declined question changes nothing.
    dialogs.QuestionAnswers << false;
    main->tvMain->setCurrentItem(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Empty")}));
    main->miDeleteDir->trigger();
    EXPECT_TRUE(QFileInfo(Env.File(QStringLiteral("audio/Empty"))).isDir());
    main->miDeleteDir->trigger();
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/Empty"))));
    EXPECT_EQ(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Empty")}), nullptr);

    main->tvMain->setCurrentItem(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Full"), QStringLiteral("one")}));
    main->miDelete->trigger();
    // The question names the package by the root's caption and its file name with the extension,
    // not by the text of the node.
    EXPECT_EQ(dialogs.Questions.last(), QStringLiteral("确定要删除课件【音频课件/Full/one.pibo】？"));
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("audio/Full/one.pibo"))));
    EXPECT_EQ(FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Full"), QStringLiteral("one")}), nullptr);
    // The two messages are the refusal for Full and the failure for Stray. The deletions that
    // worked, and the one declined, said nothing.
    EXPECT_EQ(dialogs.Infos.size(), 2);
}

// Adding copies the chosen file into the current folder and puts a node below it. Choosing the
// file that is already the target is the case to watch: opening it for writing before reading it
// would empty it.
TEST_F(MainWindowTest, AddingAPackageCopiesItAndNeverLosesTheSource)
{
    QDir().mkpath(Env.File(QStringLiteral("audio/Lessons")));
    const QString outside = Env.Write(QStringLiteral("elsewhere/new.pibo"), "package bytes");
    auto main = Make();
    QTreeWidgetItem* lessons = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons")});
    TDialogRecorder dialogs;

    // The path queued here is what the open dialog returns, so no real dialog has to be worked.
    dialogs.Files << outside;
    main->tvMain->setCurrentItem(lessons);
    main->miAdd->trigger();
    // The filter offered follows the library of the current node: this folder is in the audio
    // library, so .pibo alone is offered.
    EXPECT_EQ(dialogs.FileFilters.value(0), QStringLiteral("皮博音频课件(*.pibo) (*.pibo)"));
    const QString inside = Env.File(QStringLiteral("audio/Lessons/new.pibo"));
    QTreeWidgetItem* added = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons"), QStringLiteral("new")});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(TreeNodeData(added).Path, inside);
    EXPECT_EQ(added->data(0, TreeNodeImageRole), 1);

    // The package already at the target, chosen again and overwritten: nothing
    // is copied, nothing lost, no second node.
    dialogs.Files << inside;
    main->miAdd->trigger();
    EXPECT_EQ(dialogs.Questions, QStringList{QStringLiteral("已存在同名的课件，是否覆盖？")});
    QFile file(inside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The content is compared, not just the presence of the file, since a package copied onto
    // itself could survive as an empty file of the right name.
    EXPECT_EQ(file.readAll(), QByteArray("package bytes"));
    EXPECT_EQ(lessons->childCount(), 1);
    EXPECT_TRUE(dialogs.Infos.isEmpty());
}

// A package added into a library folder on a disk with more room than
// 64 KiB but less than the package needs, then on the same disk mounted
// read-only: the box names the file and says why, and the package of that
// name there before stays as it was.
TEST_F(MainWindowTest, AddingAPackageThatCannotBeCopiedSaysWhyAndKeepsTheOlderOne)
{
    const QString folder = Env.File(QStringLiteral("audio/Lessons"));
    QDir().mkpath(folder);
    // The disk is set up on the folder before the older package is written, so that package lies
    // on the small disk together with the copy that has to fail.
    TSmallDisk disk(folder, 1024);
    // Where such a disk cannot be had, the test is skipped with the reason given, not failed.
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    const QString inside = Env.Write(QStringLiteral("audio/Lessons/new.pibo"), "older package");
    const QString outside = Env.Write(QStringLiteral("elsewhere/new.pibo"), QByteArray(300 * 1000, 'p'));
    // 102,400 bytes are left free for a package of 300,000. That is more than 65,536, so a copy
    // can get past its first 64 KiB before it runs out of room, and the failure comes in the
    // middle of writing.
    ASSERT_TRUE(disk.LeaveFree(100 * 1024));
    auto main = Make();
    QTreeWidgetItem* lessons = FindTreeItem(main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("Lessons")});
    ASSERT_NE(lessons, nullptr);
    TDialogRecorder dialogs;
    // Both failures are told and checked alike; only the system error differs. The messages are
    // cleared first, and the overwrite is confirmed because a package of that name is already
    // there.
    const auto addTold = [&](int error) {
        dialogs.Infos.clear();
        dialogs.Files << outside;
        dialogs.QuestionAnswers << true;
        main->tvMain->setCurrentItem(lessons);
        main->miAdd->trigger();
        // The box gives the full path of the target, not of the source, followed by the system's
        // own text for the error in full-width brackets. The expected text comes from strerror, so
        // it fits whatever language the system speaks.
        EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("添加课件失败！\n") + inside + QStringLiteral("（") +
                                             QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral("）")});
        QFile file(inside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("older package"));
        // Hidden entries are listed too, so a part-written copy left under another name would be
        // found. The .filler entry is what takes up the room on the small disk.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{QStringLiteral(".filler"), QStringLiteral("new.pibo")}));
        EXPECT_EQ(lessons->childCount(), 1);
    };
    {
        SCOPED_TRACE("full");
        addTold(ENOSPC);
    }
    {
        SCOPED_TRACE("read-only");
        // This comes after the full disk, since filling the disk needs it writable. The error must
        // now be EROFS, although the disk is still as full as before.
        ASSERT_TRUE(disk.MakeReadOnly());
        addTold(EROFS);
    }
}

// A file counts as loaded by its path. The quote in the file name goes through adding, looking up
// and deleting in the database, where a name pasted into a statement unescaped would break it.
TEST_F(MainWindowTest, MediaListAddsOnceAndKeepsOneRow)
{
    const QString wav = Env.Write(QStringLiteral("media/it's.wav"));
    const QString text = Env.Write(QStringLiteral("media/notes.txt"));
    auto main = Make();
    TDialogRecorder dialogs;

    main->AddMediaFile(wav);
    main->AddMediaFile(wav);
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("此媒体文件已经载入！")});
    main->AddMediaFile(text);  // kind 0: not added, the kinds taken are said
    EXPECT_EQ(dialogs.Infos, (QStringList{QStringLiteral("此媒体文件已经载入！"),
                                          QStringLiteral("不支持此媒体文件格式，只能载入WAV、MP3音频文件和AVI、ASF、WMV视频文件！")}));
    QTreeWidgetItem* node = FindTreeItem(main->tvMedia, {QStringLiteral("音频文件"), QStringLiteral("it's.wav")});
    ASSERT_NE(node, nullptr);

    main->tvMedia->setCurrentItem(node);
    main->miDeleteMdiea->trigger();
    EXPECT_FALSE(main->IsMediaLoaded(wav));
    EXPECT_TRUE(QFileInfo(wav).isFile());  // the file itself stays
    main->AddMediaFile(wav);
    // One row after adding, removing and adding again shows that removing deletes the row as well
    // as the node. If it stayed, the second adding would make two.
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from mediafileload")), 1);

    // The list of this user (a name with a quote) comes back at the next start.
    main.reset();
    QFile::remove(text);
    // The first window is gone by now, so the node can only come from the rows kept in the
    // database.
    auto again = Make();
    EXPECT_NE(FindTreeItem(again->tvMedia, {QStringLiteral("音频文件"), QStringLiteral("it's.wav")}), nullptr);
    // Rows of files that are gone stay in the table but are not shown.
    again.reset();
    QFile::remove(wav);
    auto third = Make();
    EXPECT_EQ(FindTreeItem(third->tvMedia, {QStringLiteral("音频文件")})->childCount(), 0);
    // The row outlives its file, so the list shows it again if the file comes back, for instance
    // from a drive that was not mounted.
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from mediafileload")), 1);
}

TEST_F(MainWindowTest, MediaCommandsAndTheFolderImport)
{
    const QString folder = Env.File(QStringLiteral("import"));
    Env.Write(QStringLiteral("import/a.wav"));
    Env.Write(QStringLiteral("import/b.MP3"));
    Env.Write(QStringLiteral("import/c.avi"));
    Env.Write(QStringLiteral("import/readme.txt"));
    Env.Write(QStringLiteral("import/sub/d.wav"));  // sub-folders are not searched
    auto main = Make();
    // On a group node files can be added, but there is no file to delete or to load lyrics for.
    // The end of the test makes a file node current and finds those two enabled.
    main->tvMedia->setCurrentItem(FindTreeItem(main->tvMedia, {QStringLiteral("音频文件")}));
    main->pmMediaPopup();
    EXPECT_TRUE(main->miAddMdiea->isEnabled());
    EXPECT_TRUE(main->miAddMdieas->isEnabled());
    EXPECT_FALSE(main->miDeleteMdiea->isEnabled());
    EXPECT_FALSE(main->miLoadLrc->isEnabled());

    TDialogRecorder dialogs;
    // An empty path is how the recorder plays a cancelled file dialog. The count of three rows
    // further down also shows that this cancelled adding stored nothing.
    dialogs.Files << QString();  // cancel the add-audio dialog
    main->labAddAudioClick();
    EXPECT_EQ(dialogs.FileFilters.value(0),
              QStringLiteral("音频文件(*.wav,*.mp3) (*.wav *.mp3)|wav(*.wav) (*.wav)|mp3(*.mp3) (*.mp3)"));

    // The folder picker: a node of the chosen folder is made the selection.
    WhenModalShown([&folder](QWidget* modal) {
        // This runs while the picker is open and has to be handed over before the command is
        // triggered, because a modal dialog holds that call until it is closed. The click on
        // ppsbOk at the end closes it.
        auto* picker = qobject_cast<TFrmSelectDir*>(modal);
        ASSERT_NE(picker, nullptr);
        // Giving the tree as parent makes it the owner of the item, so it goes with the picker.
        // The path is set before the item is made current, so whatever looks at the selection
        // finds it filled.
        auto* item = new QTreeWidgetItem(picker->tvDir, QStringList{QStringLiteral("import")});
        item->setData(0, TFrmSelectDir::PathRole, folder);
        picker->tvDir->setCurrentItem(item);
        item->setSelected(true);
        picker->ppsbOk->PerformClick();
    });
    main->miAddMdieas->trigger();
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    // Media extensions are matched without regard to case, so b.MP3 is taken, unlike package
    // names, where two.PIBO is left out.
    EXPECT_EQ(Children(FindTreeItem(main->tvMedia, {QStringLiteral("音频文件")})),
              (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.MP3")}));
    EXPECT_EQ(Children(FindTreeItem(main->tvMedia, {QStringLiteral("视频文件")})), QStringList{QStringLiteral("c.avi")});
    EXPECT_TRUE(main->IsMediaLoaded(folder + QStringLiteral("/c.avi")));
    // The three rows are a.wav, b.MP3 and c.avi. readme.txt is passed over without a message,
    // while the same kind of file added singly is refused with one.
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from mediafileload")), 3);

    main->tvMedia->setCurrentItem(FindTreeItem(main->tvMedia, {QStringLiteral("视频文件"), QStringLiteral("c.avi")}));
    main->pmMediaPopup();
    EXPECT_TRUE(main->miDeleteMdiea->isEnabled());
    EXPECT_TRUE(main->miLoadLrc->isEnabled());
}

// The list holds the rows of the current user whose files still exist, grouped by file type and
// cut to ten for each group.
TEST_F(MainWindowTest, TheRecentListShowsTenPerGroupNewestFirst)
{
    // Eleven files for ten places: p0, the oldest, drops out, so the first child is p10 and the
    // tenth is p1. With ten files the limit would go untested.
    for (int i = 0; i < 11; ++i) {
        const QString path = Env.Write(QStringLiteral("audio/p%1.pibo").arg(i));
        TRecentFileList r;
        r.Name = SystemPara.UserInfo.UserName;
        r.FileType = 3;
        r.Path = path;
        r.FileName = QFileInfo(path).fileName();
        ASSERT_TRUE(AddRecentFile(r));
    }
    TRecentFileList gone;
    gone.Name = SystemPara.UserInfo.UserName;
    gone.FileType = 1;
    gone.Path = Env.File(QStringLiteral("missing.wav"));
    ASSERT_TRUE(AddRecentFile(gone));
    // A copy of the row above with another user and a file that does exist, so its user is the one
    // reason to leave it out.
    TRecentFileList other = gone;
    other.Name = QStringLiteral("someone else");
    other.Path = Env.Write(QStringLiteral("theirs.wav"));
    ASSERT_TRUE(AddRecentFile(other));

    auto main = Make();
    QTreeWidgetItem* group = main->RecentGroup(3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), QStringLiteral("音频课件"));
    ASSERT_EQ(group->childCount(), 10);
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral("p10.pibo"));
    EXPECT_EQ(group->child(9)->text(0), QStringLiteral("p1.pibo"));
    // Two rows of type 1 are in the table and neither is shown: one file is missing, the other
    // belongs to someone else.
    EXPECT_EQ(main->RecentGroup(1)->childCount(), 0);
    EXPECT_TRUE(main->IsRecentFile(Env.File(QStringLiteral("audio/p5.pibo"))));

    TDialogRecorder dialogs;
    main->N3->trigger();
    EXPECT_EQ(main->RecentGroup(3)->childCount(), 0);
    // Thirteen rows were put in: eleven packages, the missing file and the other user's. The
    // missing file's row is gone too, although the list did not show it, so the clearing goes by
    // user and not by what is on display.
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from recentfilelist")), 1);  // the other user's row
}

// The link is a panel laid over the tree, so it does not move by itself when rows come or go. Its
// height is worked out as the row height times the number of rows showing above the video root.
TEST_F(MainWindowTest, TheAddVideoLinkFollowsTheVideoRoot)
{
    const QString a = Env.Write(QStringLiteral("m/a.wav"));
    const QString b = Env.Write(QStringLiteral("m/b.wav"));
    auto main = Make();
    const int row = main->MediaRowHeight();
    // The row height comes from the text height of the default font plus 3 pixels, so the test
    // holds whatever font the machine has.
    EXPECT_EQ(row, TextHeightOf(TFont(), QStringLiteral("Sample")) + 3);
    // One row, the audio root, stands above the video root at first. With two files below an open
    // audio root there are three, so a row of 17 pixels gives 17, then 51, and 17 again once the
    // root is collapsed.
    EXPECT_EQ(main->panAddVideo->geometry().topLeft(), QPoint(149, row));
    main->AddMediaFile(a);
    main->AddMediaFile(b);
    EXPECT_EQ(main->panAddVideo->y(), row * 3);
    QTreeWidgetItem* video = FindTreeItem(main->tvMedia, {QStringLiteral("视频文件")});
    EXPECT_EQ(main->tvMedia->visualItemRect(video).top(), row * 3);  // the rows match the arithmetic
    FindTreeItem(main->tvMedia, {QStringLiteral("音频文件")})->setExpanded(false);
    EXPECT_EQ(main->panAddVideo->y(), row);
}

// Both buttons are ignored while IsPlaying is set. It is a shared global and not part of the
// window, so the test sets it by hand and leaves it false at the end.
TEST_F(MainWindowTest, MaximiseAndRestoreWaitForThePlayingToStop)
{
    auto main = Make();
    const QSize normal = main->size();
    SystemPara.IsPlaying = true;
    main->ppsbMaxClick();
    EXPECT_FALSE(main->Maximized());
    EXPECT_FALSE(main->SplitterCanResize());
    SystemPara.IsPlaying = false;
    main->ppsbMaxClick();
    EXPECT_TRUE(main->Maximized());
    // The two buttons take turns: the one shown is the one that can be used in the present state.
    EXPECT_TRUE(main->ppsbNormal->isVisible());
    EXPECT_FALSE(main->ppsbMax->isVisible());
    SystemPara.IsPlaying = true;
    main->ppsbNormalClick();
    EXPECT_TRUE(main->Maximized());
    SystemPara.IsPlaying = false;
    main->ppsbNormalClick();
    EXPECT_FALSE(main->Maximized());
    EXPECT_EQ(main->size(), normal);
}

TEST_F(MainWindowTest, PageButtonsShowTheirList)
{
    auto main = Make();
    const struct {
        // Page 0 is in front at the start, so clicking ppbKeJian first would prove nothing. It
        // comes last, when the recent list is showing.
        TPiboPageButton* Button;
        int Page;
    } cases[] = {{main->ppbMedia, 1}, {main->ppbRecent, 2}, {main->ppbKeJian, 0}};
    for (const auto& c : cases) {
        main->PageButtonClick(c.Button);
        EXPECT_EQ(main->nbMain->currentIndex(), c.Page);
        for (TPiboPageButton* button : {main->ppbKeJian, main->ppbMedia, main->ppbRecent})
            EXPECT_EQ(button->Selected(), button == c.Button);
    }
}

// The ink of a page button's caption: the pixels that differ from the same
// button drawn without one, at the given height.
int PageCaptionInk(TPiboPageButton* button, int height)
{
    // The button is changed for the measurement, so its geometry and caption are put back before
    // returning, and the function can be called twice in a row on the same button.
    const QRect geometry = button->geometry();
    button->resize(geometry.width(), height);
    const QString caption = button->Caption();
    // Both pictures are taken at the same size and differ in the caption alone, so the button's
    // background and border cancel out whatever they look like.
    const QImage with = button->grab().toImage();
    button->SetCaption(QString());
    const QImage without = button->grab().toImage();
    button->SetCaption(caption);
    button->setGeometry(geometry);
    int ink = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ++ink;
    return ink;
}

// Each side page button shows its whole caption, one character a line: as
// much of it as the same button shows when it is far taller. (Run again
// under each Chinese font set by MainWindowFontSet.)
TEST_F(MainWindowTest, ThePageButtonsShowTheirWholeCaptions)
{
    auto main = Make();
    for (TPiboPageButton* button : {main->ppbKeJian, main->ppbMedia, main->ppbRecent}) {
        SCOPED_TRACE(button->Caption().toStdString());
        const int ink = PageCaptionInk(button, button->height());
        // Without this a caption that is not drawn at all would pass, as nothing equals nothing in
        // the next comparison.
        EXPECT_GT(ink, 0);
        // 200 pixels more leave room for lines that the normal height would cut off. A clipped
        // last character means fewer pixels at the normal height than at the greater one.
        EXPECT_EQ(ink, PageCaptionInk(button, button->height() + 200));
    }
    // They stand one below the other, clear of each other.
    EXPECT_LT(main->ppbKeJian->geometry().bottom(), main->ppbMedia->geometry().top());
    EXPECT_LT(main->ppbMedia->geometry().bottom(), main->ppbRecent->geometry().top());
}

TEST_F(MainWindowTest, AtItsMinimumSizeEveryFrameControlLiesInsideTheWindowClearOfTheOthers)
{
    auto main = Make();
    const QSize minimum = main->minimumSize();
    EXPECT_EQ(minimum, main->FrameMinimumSize());
    // The longer hot-key hint is the one the window is measured with.
    for (const QString& hint : {TFrmMain::HotKeyHintStudy, TFrmMain::HotKeyHintMaker}) {
        // The text changes after the window was laid out, so the label is fitted to it by hand;
        // otherwise the rectangle checked would still be that of the earlier hint.
        main->labHot->setText(hint);
        main->labHot->adjustSize();
        for (const QSize asked : {QSize(800, 600), QSize(500, 400), QSize(1, 1), minimum}) {
            SCOPED_TRACE(QStringLiteral("%1 x %2, %3").arg(asked.width()).arg(asked.height()).arg(hint).toStdString());
            main->resize(asked);
            ProcessEvents();
            // expandedTo takes the larger value in each direction. With a minimum of 780 x 560,
            // asking for 800 x 600 gives just that, and asking for 500 x 400 gives 780 x 560.
            ASSERT_EQ(main->size(), minimum.expandedTo(asked));
            const struct {
                const char* Name;
                QWidget* Widget;
            } controls[] = {
                {"labUser", main->labUser},       {"labMain", main->labMain},         {"pmbLiuLan", main->pmbLiuLan},
                {"pmbDanJu", main->pmbDanJu},     {"pmbtZiYou", main->pmbtZiYou},     {"pmbKouYu", main->pmbKouYu},
                {"pmbFanYi", main->pmbFanYi},     {"pmbChengJi", main->pmbChengJi},   {"pmbZhiZuo", main->pmbZhiZuo},
                {"psbClose", main->psbClose},     {"ppsbMax", main->ppsbMax},         {"psbMin", main->psbMin},
                {"labUpdate", main->labUpdate},   {"labSet", main->labSet},           {"labHelp", main->labHelp},
                {"labFeedback", main->labFeedback}, {"labExit", main->labExit},       {"labHot", main->labHot},
                {"labBrand", main->labBrand},     {"labWebSite", main->labWebSite},   {"imgMainBottomR", main->imgMainBottomR},
                {"ppbKeJian", main->ppbKeJian},   {"ppbMedia", main->ppbMedia},       {"ppbRecent", main->ppbRecent},
                {"nbMain", main->nbMain},         {"panFormClient", main->panFormClient},
            };
            QList<QPair<const char*, QRect>> placed;
            for (const auto& c : controls) {
                ASSERT_TRUE(c.Widget->isVisible()) << c.Name;
                // The controls sit in different strips and panels, so their own geometries cannot
                // be compared. Mapping them all to the window gives one set of coordinates for the
                // checks below.
                const QRect r(c.Widget->mapTo(main.get(), QPoint(0, 0)), c.Widget->size());
                // An empty rectangle intersects nothing, so a control squeezed to no size would
                // otherwise slip through the overlap check.
                EXPECT_FALSE(r.isEmpty()) << c.Name;
                EXPECT_TRUE(main->rect().contains(r)) << c.Name;
                // Whole in every strip or panel that holds it (none cuts it off).
                for (QWidget* holder = c.Widget->parentWidget(); holder != main.get();
                     holder = holder->parentWidget())
                    EXPECT_TRUE(QRect(holder->mapTo(main.get(), QPoint(0, 0)), holder->size()).contains(r))
                        << c.Name << " in " << holder->objectName().toStdString();
                placed.append({c.Name, r});
            }
            // No control of the frame lies over another (the panels holding
            // the lists hold nothing of the strips).
            for (qsizetype i = 0; i < placed.size(); ++i)
                for (qsizetype j = i + 1; j < placed.size(); ++j)
                    EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                        << placed[i].first << " " << placed[j].first;
        }
    }
    // A larger window is not held back.
    main->resize(minimum + QSize(40, 30));
    EXPECT_EQ(main->size(), minimum + QSize(40, 30));
}

// On a screen whose free area is less than the window's design and least
// sizes (a 1920 x 1080 laptop at 200 %, less its panel: 960 x 508), the
// window asks for no more than that area at first or at least, lies on it
// whole, and shows every button of its frame whole: a click where a button
// is drawn, at its centre or by any of its corners (where the window's
// rounded shape has them), reaches that button.
TEST_F(MainWindowTest, ItsFrameFitsTheScreenItHas)
{
    auto main = Make();
    const QRect area = main->screen()->availableGeometry();
    // Both rectangles start at the origin, so this compares width and height at once and leaves
    // out where the window lies. The position is checked further down with frameGeometry().
    EXPECT_TRUE(QRect(QPoint(0, 0), area.size()).contains(QRect(QPoint(0, 0), main->minimumSize())));
    // The least size the frame's layout holds at fits too (the window's
    // minimum is kept within the free area whatever that least is).
    EXPECT_TRUE(QRect(QPoint(0, 0), area.size()).contains(QRect(QPoint(0, 0), main->FrameMinimumSize())))
        << main->FrameMinimumSize().width() << "x" << main->FrameMinimumSize().height();
    EXPECT_TRUE(area.contains(main->frameGeometry())) << main->frameGeometry().width() << "x"
                                                       << main->frameGeometry().height();
    // The click goes to the native window and not to a widget, so Qt itself finds the widget under
    // the point. Sent straight to the button, it would arrive even with something lying over it.
    ExpectFrameButtonsWholeAndClickable(*main, [&](const QPoint& at) {
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    });
}

// The start page, as the window shows it at first: every link lies on the
// page whole, clear of the others and of the bottom panel, and a click at
// its centre reaches it.
TEST_F(MainWindowTest, TheStartPageShowsEveryLinkWhole)
{
    auto main = Make();
    auto* page = qobject_cast<TFrmIni*>(main->Screen(QStringLiteral("FrmIni")));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    ASSERT_EQ(page->Links.size(), 21);
    // The page's rectangle in window coordinates, cut to the window. A link on a part of the page
    // that runs past the window's edge counts as not shown.
    const QRect shown = QRect(page->mapTo(main.get(), QPoint(0, 0)), page->size()) & main->rect();
    TPressTargets presses;
    QList<QRect> placed;
    for (TLinkLabel* link : page->Links) {
        const QRect r(link->mapTo(main.get(), QPoint(0, 0)), link->size());
        SCOPED_TRACE(QStringLiteral("%1 at %2,%3 %4x%5 of %6x%7")
                         .arg(link->text())
                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                         .arg(shown.width()).arg(shown.height())
                         .toStdString());
        EXPECT_TRUE(shown.contains(r));
        EXPECT_FALSE(r.intersects(page->Image1->geometry().translated(shown.topLeft())));
        // A hidden panel covers nothing, but its geometry remains, so it is compared only while it
        // is visible.
        if (page->Panel1->isVisible()) {
            EXPECT_FALSE(r.intersects(page->Panel1->geometry().translated(shown.topLeft())));
        }
        // Comparing with the links already placed is enough: every pair is met once, when its
        // later link is reached.
        for (const QRect& other : placed)
            EXPECT_FALSE(r.intersects(other));
        placed << r;
        // Cleared before the click, so that a click reaching nothing is not credited to an earlier
        // target.
        presses.Last = nullptr;
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, r.center());
        EXPECT_EQ(presses.Last, link);
    }
}

// The frame, the page buttons' captions and the start page on screens
// smaller than the window's design: a 1920 x 1080 laptop at 200 % less its
// panel, 1280 x 800 at 150 %, 1366 x 768 at 150 %, 1600 x 1000 at 200 %,
// that less weston's panel (32 of its pixels, 16 logical), less a panel
// of 32 logical pixels (800 x 468, what a desktop at 200 % with its panel
// leaves) and less one of 44 (800 x 456, KDE's). The scale is Qt's, as QT_SCALE_FACTOR gives
// it (a screen's own pixel ratio on the offscreen platform would leave it
// as large in logical pixels as in the screen's own); the case first makes
// sure each screen is as small as it says.
TEST_F(MainWindowTest, FitsSmallScaledScreens)
{
    // The case starts itself again in a child process, and this variable tells the two apart. The
    // child checks its screen and returns here; without that it would start children of its own
    // without end.
    if (const QByteArray logical = qgetenv("PIBO_EXPECTED_LOGICAL_SCREEN"); !logical.isEmpty()) {
        // In the child: the screen the window meets.
        const QSize screen = QGuiApplication::primaryScreen()->size();
        ASSERT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), QString::fromLatin1(logical));
        return;
    }
    const struct {
        int Width, Height;
        const char* Factor;
        // The logical size is the screen's divided by the factor and rounded: 1280 x 800 at 1.5 is
        // 853.3 x 533.3, so 853x533, and 1366 / 1.5 = 910.7 gives 911. The text must match exactly
        // what the child puts together from its screen.
        const char* Logical;
    } screens[] = {{960, 508, "1", "960x508"},
                   {1280, 800, "1.5", "853x533"},
                   {1366, 768, "1.5", "911x512"},
                   {1600, 1000, "2", "800x500"},
                   {1600, 968, "2", "800x484"},
                   {1600, 936, "2", "800x468"},
                   {1600, 912, "2", "800x456"}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(screen.Width).arg(screen.Height).arg(QLatin1String(screen.Factor))
                         .toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        PutFileBytes(config, QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
            "screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                 .arg(screen.Width).arg(screen.Height).toUtf8());
        // The child starts from the whole environment of this process and has just three values
        // replaced or added, so library paths and the like still reach it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.Factor));
        env.insert(QStringLiteral("PIBO_EXPECTED_LOGICAL_SCREEN"), QString::fromLatin1(screen.Logical));
        QProcess child;
        child.setProcessEnvironment(env);
        // Both output channels go into one log, so a failure printed here shows Qt's warnings
        // beside the test output.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MainWindowTest.FitsSmallScaledScreens:"
                                    "MainWindowTest.ItsFrameFitsTheScreenItHas:"
                                    "MainWindowTest.ThePageButtonsShowTheirWholeCaptions:"
                                    "MainWindowTest.TheStartPageShowsEveryLinkWhole")});
        // The limit is 100 seconds for each screen. The other tests run inside the child, so their
        // own failures appear in its log and exit code.
        ASSERT_TRUE(child.waitForFinished(100000));
        const QByteArray log = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
        // A filter that matches nothing still ends with exit code 0, so a renamed test would drop
        // out unnoticed. The number must be changed along with the list of names in the filter
        // above.
        EXPECT_TRUE(log.contains("[  PASSED  ] 4 tests")) << log.toStdString();
    }
}

TEST_F(MainWindowTest, RecentPathsKeepTheirFileNameWhenTheyAreTooWide)
{
    const QString folder = QStringLiteral("media/a folder with a rather long name/and another one below it/");
    const QStringList names = {QStringLiteral("lesson one.wav"), QStringLiteral("lesson two.wav")};
    for (const QString& name : names) {
        TRecentFileList r;
        r.Name = SystemPara.UserInfo.UserName;
        r.FileType = 1;
        r.Path = Env.Write(folder + name);
        r.FileName = name;
        ASSERT_TRUE(AddRecentFile(r));
    }
    auto main = Make();
    // The recent page is brought to the front and laid out first, because the width read from
    // visualItemRect() below belongs to a list that is showing.
    main->PageButtonClick(main->ppbRecent);
    ProcessEvents();
    QTreeWidgetItem* group = main->RecentGroup(1);
    ASSERT_EQ(group->childCount(), 2);
    const QFontMetrics metrics(main->tvRecentOpen->font());
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* node = group->child(i);
        // The node holds the whole path; the list draws it to its width.
        EXPECT_EQ(node->text(0), Env.File(folder + names.at(1 - i)));
        const int room = main->tvRecentOpen->visualItemRect(node).width();
        // The path must really be too wide, or the shortening below would return it unchanged and
        // the check for the ellipsis would fail for the wrong reason. That is why it is an
        // assertion that stops the test.
        ASSERT_GT(metrics.horizontalAdvance(node->text(0)), room);
        const QString shown = TFrmMain::ElidePathKeepingName(node->text(0), metrics, room);
        EXPECT_TRUE(shown.endsWith(u'/' + names.at(1 - i))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room);
    }

    struct {
        const char* Text;
        // Widths are given in multiples of "x" and not in pixels, so a case means about the same
        // in any font.
        int Room;  // in widths of "x"
        // Null where the exact result depends on the font; the rule at the end of the loop is then
        // checked instead.
        const char* Shown;
    } const cases[] = {
        {"/a/b.wav", 40, "/a/b.wav"},                                  // fits: whole
        {"/home/me/lessons/term one/week two/day.wav", 24, nullptr},  // folder elided, name whole
        {"/x/an extremely long file name of a lesson.wav", 12, nullptr},  // name alone too wide: its end
        {"no folder at all in this name.wav", 10, nullptr},
    };
    const int x = metrics.horizontalAdvance(u'x');
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        const QString shown = TFrmMain::ElidePathKeepingName(text, metrics, c.Room * x);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(shown), c.Room * x);
        if (c.Shown) {
            EXPECT_EQ(shown, QString::fromUtf8(c.Shown));
            continue;
        }
        // With no '/' in the text lastIndexOf gives -1, so the name starts at 0 and is the whole
        // text.
        const QString name = text.mid(text.lastIndexOf(u'/') + 1);
        // If the ellipsis and "/name" fit, the name must be whole; if not, the result is an
        // ellipsis and the end of the text. Counting equal widths, "/day.wav" needs 8 + 1 = 9 of
        // 24, so it stays whole, while the long lesson name needs 44 + 1 = 45 of 12 and keeps just
        // its end. mid(1) takes the ellipsis off before the comparison.
        if (metrics.horizontalAdvance(u'/' + name) + metrics.horizontalAdvance(QStringLiteral("\u2026")) <= c.Room * x)
            EXPECT_TRUE(shown.endsWith(u'/' + name));
        else
            EXPECT_TRUE(shown.startsWith(QChar(0x2026)) && text.endsWith(shown.mid(1)));
    }
}

}  // namespace
