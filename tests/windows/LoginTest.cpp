// The login window against a real database in a temporary program folder.

#include "Graphics.h"
#include "PiboPictures.h"
#include "PictureStore.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmLogin.h"
#include "UPiboComponent.h"
#include "UWebLinks.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LoginTest : public ::testing::Test {
protected:
    TWindowTestEnvironment Env{QString()};

    // A login window shown and filled, as the program shows it.
    std::unique_ptr<TFrmLogin> Shown()
    {
        auto login = std::make_unique<TFrmLogin>();
        login->show();
        ProcessEvents();
        return login;
    }

    static void AddUsers(const QStringList& names)
    {
        for (const QString& name : names) {
            TUserInfo user;
            user.UserName = name;
            ASSERT_TRUE(AddUser(user));
        }
    }

    static QPair<QString, QString> Times(const QString& name)
    {
        QSqlQuery query(DataInterface->Connection());
        query.prepare(QStringLiteral("select firstusetime, lastlongintime from userinfo where username=?"));
        query.addBindValue(name);
        EXPECT_TRUE(query.exec() && query.next());
        return {query.value(0).toString(), query.value(1).toString()};
    }
};

TEST_F(LoginTest, RefusalsAreMessagesAndTheWindowStaysOpen)
{
    const struct {
        const char* Name;
        QStringList Users;
        int Row;             // row made current before the action; -1: the row of the blank name
        const char* Added;   // text typed for a new user, or null: press OK
        const char* Message;
    } cases[] = {
        {"no users at all", {}, 0, nullptr, "不存在任何用户，请新增一个用户！"},
        {"a blank user name", {"Tom", "   "}, -1, nullptr, "请选择一个用户！"},
        {"the prompt itself", {}, 0, "新用户名", "请输入准备新增的用户名！"},
        {"only blanks", {}, 0, "   ", "请输入准备新增的用户名！"},
        {"an empty name", {}, 0, "", "请输入准备新增的用户名！"},
        {"a name that exists", {"Tom"}, 0, "Tom", "您输入的用户名已近存在，请重新输入一个！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QSqlQuery(DataInterface->Connection()).exec(QStringLiteral("delete from userinfo"));
        AddUsers(c.Users);
        auto login = Shown();
        int row = c.Row;
        for (int r = 0; row < 0 && r < login->UserListRowCount(); ++r)
            if (login->UserListCell(0, r) == QStringLiteral("   "))
                row = r;
        login->SelectUserRow(row);
        TDialogRecorder dialogs;
        if (c.Added) {
            login->ediAddUser->setText(QString::fromUtf8(c.Added));
            login->labAdd->PerformClick();
        } else {
            login->psbOk->PerformClick();
        }
        EXPECT_EQ(dialogs.Infos, QStringList{QString::fromUtf8(c.Message)});
        EXPECT_EQ(login->ModalResult(), mrNone);
        EXPECT_EQ(UserCount(), c.Users.size());
    }
}

TEST_F(LoginTest, AnEmptyTableShowsOneEmptyRow)
{
    auto login = Shown();
    ASSERT_NE(login->UserList(), nullptr);
    EXPECT_EQ(login->UserListRowCount(), 1);
    EXPECT_EQ(login->UserListCell(0, 0), QString());
    EXPECT_EQ(login->UserList()->geometry(), QRect(303, 140, 292, 78));
    EXPECT_EQ(login->UserListColWidth(0), 82);
    EXPECT_EQ(login->UserListColWidth(2), 105);
}

TEST_F(LoginTest, ANewUserIsStoredAsTypedAndBecomesTheCurrentRow)
{
    AddUsers({QStringLiteral("Tom"), QStringLiteral("Ann")});
    auto login = Shown();
    TDialogRecorder dialogs;
    login->ediAddUser->setText(QStringLiteral("  Lily 李"));
    login->labAdd->PerformClick();
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("用户添加成功！")});
    EXPECT_TRUE(UserExists(QStringLiteral("  Lily 李")));
    EXPECT_FALSE(UserExists(QStringLiteral("Lily 李")));
    EXPECT_EQ(login->ediAddUser->text(), QStringLiteral("  Lily 李"));  // the field keeps its text
    ASSERT_EQ(login->UserListRowCount(), 3);
    ASSERT_GE(login->UserListCurrentRow(), 0);
    EXPECT_EQ(login->UserListCell(0, login->UserListCurrentRow()), QStringLiteral("  Lily 李"));

    QSqlQuery query(DataInterface->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("select userpass from userinfo where username='  Lily 李'")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("402719"));
}

TEST_F(LoginTest, FirstLoginWritesBothDatesLaterOnesTheLastOnlyAndTheListFollowsIt)
{
    AddUsers({QStringLiteral("Tom"), QStringLiteral("O'Brien")});
    {
        auto login = Shown();
        int row = -1;
        for (int r = 0; r < login->UserListRowCount(); ++r)
            if (login->UserListCell(0, r) == QStringLiteral("O'Brien"))
                row = r;
        ASSERT_GE(row, 0);
        login->SelectUserRow(row);
        login->psbOk->PerformClick();
        EXPECT_EQ(login->ModalResult(), mrOk);
        EXPECT_EQ(SystemPara.UserInfo.UserName, QStringLiteral("O'Brien"));
    }
    const auto first = Times(QStringLiteral("O'Brien"));
    EXPECT_FALSE(first.first.isEmpty());
    EXPECT_EQ(first.first, first.second);
    EXPECT_TRUE(Times(QStringLiteral("Tom")).second.isEmpty());

    {
        auto login = Shown();
        // The user who logged in comes first; the one who never did has no dates.
        EXPECT_EQ(login->UserListCell(0, 0), QStringLiteral("O'Brien"));
        EXPECT_EQ(login->UserListCell(1, 0), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(login->UserListCell(0, 1), QStringLiteral("Tom"));
        EXPECT_EQ(login->UserListCell(2, 1), QString());
        login->SelectUserRow(1);
        login->psbOk->PerformClick();  // Tom's first login
    }
    {
        auto login = Shown();
        EXPECT_EQ(login->UserListCell(0, 0), QStringLiteral("Tom"));
        login->SelectUserRow(1);
        login->psbOk->PerformClick();  // O'Brien again: only the last login changes
    }
    const auto again = Times(QStringLiteral("O'Brien"));
    EXPECT_EQ(again.first, first.first);
    EXPECT_GT(again.second, first.second);
}

TEST_F(LoginTest, FourUsersNarrowTheLastColumn)
{
    AddUsers({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(Shown()->UserListColWidth(2), 105);
    AddUsers({QStringLiteral("d")});
    auto login = Shown();
    EXPECT_EQ(login->UserListRowCount(), 4);
    EXPECT_EQ(login->UserListColWidth(2), 85);
}

TEST_F(LoginTest, LinkLabelsCarryTheMarkerAndColourOneAtATime)
{
    auto login = Shown();
    ASSERT_EQ(login->LinkLabels.size(), 14);
    QList<int> tags;
    for (TLinkLabel* label : login->LinkLabels) {
        tags << label->Tag;
        EXPECT_TRUE(label->Hint.contains(TFrmLogin::LinkMarker));
        EXPECT_FALSE(LinkAddress(LoginLinkGroups(), label->Tag).isEmpty());
    }
    EXPECT_EQ(tags, (QList<int>{10, 11, 12, 13, 14, 15, 30, 31, 32, 33, 34, 35, 36, 37}));
    login->Label8MouseMove(login->LinkLabels.at(3));
    login->Label8MouseMove(login->LinkLabels.at(5));
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(login->LinkLabels.at(i)->FontColor(), i == 5 ? clRed : TFrmLogin::LinkColor) << i;
    login->Label8MouseLeave();
    EXPECT_EQ(login->LinkLabels.at(5)->FontColor(), TFrmLogin::LinkColor);
}

// A link label made in its font looks and measures as one made in the default
// font and given that font afterwards; the login's labels are sized for the
// font they show.
TEST_F(LoginTest, ALinkLabelMadeInItsFontIsTheOneGivenTheFontLater)
{
    TFont big;
    big.Size = 11;
    big.Color = TFrmLogin::LinkColor;
    TFont bold;
    bold.Bold = true;
    bold.Color = clWhite;
    for (const TFont& font : {TFont(), big, bold}) {
        QWidget parent;
        TLinkLabel later(QStringLiteral("课件下载 www"), &parent);
        later.SetFont(font);
        TLinkLabel made(QStringLiteral("课件下载 www"), font, &parent);
        EXPECT_EQ(made.size(), later.size()) << font.Size;
        EXPECT_EQ(made.font(), later.font()) << font.Size;
        EXPECT_EQ(made.palette().color(QPalette::WindowText), later.palette().color(QPalette::WindowText));
        EXPECT_EQ(made.FontColor(), font.Color);
        EXPECT_TRUE(made.hasMouseTracking());
        EXPECT_EQ(made.textFormat(), Qt::PlainText);
    }
    auto login = Shown();
    for (TLinkLabel* label : login->LinkLabels) {
        EXPECT_EQ(label->Font().Size, 11);
        EXPECT_EQ(label->size(), label->sizeHint()) << label->text().toStdString();
    }
}

TEST_F(LoginTest, TheBackgroundPaintsTheSameAtTheFirstStartAndFromTheKeptPicture)
{
    const QString name = QStringLiteral("LoginBackground");
    const QString kept = PictureKit::KeptPictureFile(name);
    ASSERT_FALSE(QFileInfo::exists(kept));  // a fresh program folder: the first start
    RegisterPiboPictures();                 // nothing of the picture held in memory either
    QImage first;
    {
        auto login = Shown();
        first = login->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Where no control covers it, the window shows the picture's own pixels.
        const QRect band(4, 0, 570, 34);
        EXPECT_EQ(first.copy(band), LoadBitmapResource(name).copy(band));
    }
    EXPECT_TRUE(QFileInfo::exists(kept));
    RegisterPiboPictures();  // a later start: the kept picture is mapped, not drawn
    auto login = Shown();
    EXPECT_EQ(login->grab().toImage().convertToFormat(QImage::Format_RGB32), first);
}

// The keyboard alone: the list has the focus at first; Enter there logs in
// with the current user, the name shown all along (the list edits nothing,
// so Enter is the window's); Tab goes on to 登录, Space or Enter presses
// it; Shift+Tab from the list passes 添加新用户 and reaches the new-user
// field, where Enter adds the name typed; Esc closes the window as its close
// button does.
TEST_F(LoginTest, TheKeyboardChoosesAddsAndLogsIn)
{
    AddUsers({QStringLiteral("Tom"), QStringLiteral("Ann")});
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    };
    {
        auto login = Shown();
        QApplication::setActiveWindow(login.get());
        ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), login->UserList());
        const QImage before = login->UserList()->grab().toImage();
        press(Qt::Key_Down);
        const QString second = login->UserListCell(0, 1);
        ASSERT_EQ(login->UserListCurrentRow(), 1);
        press(Qt::Key_Up);
        EXPECT_EQ(login->UserList()->grab().toImage(), before);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_EQ(login->ModalResult(), mrOk);
        EXPECT_EQ(SystemPara.UserInfo.UserName, second);
    }
    {
        auto login = Shown();
        QApplication::setActiveWindow(login.get());
        ProcessEvents();
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), login->psbOk);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), login->labAdd);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), login->ediAddUser);
        login->ediAddUser->selectAll();
        QTest::keyClicks(login->ediAddUser, QStringLiteral("Lily"));
        TDialogRecorder dialogs;
        press(Qt::Key_Return);
        EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("用户添加成功！")});
        EXPECT_TRUE(UserExists(QStringLiteral("Lily")));
        EXPECT_EQ(login->ModalResult(), mrNone);
        QApplication::setActiveWindow(login.get());
        ProcessEvents();
        press(Qt::Key_Escape);
        EXPECT_EQ(login->ModalResult(), mrCancel);
    }
}

// Every link label by the keyboard alone: Tab goes from the list to 登录,
// down the web links on the left, the web site under them, the title-bar
// buttons, the new-user field and 添加新用户, back to the list; the focused
// label shows it (an underline its picture lacks without the focus), and
// Enter or Space on it does what its click does: the page behind it opens in
// the desktop's browser, 添加新用户 adds the name typed.
TEST_F(LoginTest, TabReachesEveryLinkAndEnterOrSpaceClicksIt)
{
    auto login = Shown();
    QApplication::setActiveWindow(login.get());
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), login->UserList());
    const auto press = [](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    };

    QList<QWidget*> order{login->psbOk};
    for (TLinkLabel* link : login->LinkLabels)
        order << link;
    order << login->Label3 << login->psbMin << login->psbClose << login->ediAddUser << login->labAdd
          << login->UserList();
    QList<QWidget*> reached;
    for (int i = 0; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_EQ(reached, order);

    struct TLinkCase {
        TLinkLabel* Label;
        Qt::Key Key;
        QString Address;
    };
    QList<TLinkCase> cases;
    for (int i = 0; i < login->LinkLabels.size(); ++i) {
        TLinkLabel* link = login->LinkLabels.at(i);
        cases << TLinkCase{link, i % 2 ? Qt::Key_Space : Qt::Key_Return, LinkAddress(LoginLinkGroups(), link->Tag)};
    }
    cases << TLinkCase{login->Label3, Qt::Key_Enter, MakerWebSite()};
    TOpenedLinks links;
    TDialogRecorder dialogs;
    QImage plain;
    for (const TLinkCase& c : cases) {
        SCOPED_TRACE(c.Label->text().toStdString());
        ASSERT_FALSE(c.Address.isEmpty());
        plain = c.Label->grab().toImage();
        const QRect place = c.Label->geometry();
        for (int i = 0; i < 30 && QApplication::focusWidget() != c.Label; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.Label);
        EXPECT_NE(c.Label->grab().toImage(), plain) << "the focused label looks as before";
        EXPECT_EQ(c.Label->geometry(), place);
        links.Opened.clear();
        press(c.Key);
        EXPECT_EQ(links.Opened, QList<QUrl>{QUrl(c.Address)});
        // Held down, the key opens the page once, not once more per repeat;
        // with Ctrl it is no click.
        QTest::keyPress(c.Label, c.Key, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, c.Key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(c.Label, &repeat);
        QTest::keyRelease(c.Label, c.Key, Qt::NoModifier);
        QTest::keyClick(c.Label, c.Key, Qt::ControlModifier);
        EXPECT_EQ(links.Opened.size(), 2);
        EXPECT_EQ(login->ModalResult(), mrNone);
        EXPECT_EQ(QApplication::focusWidget(), c.Label);
    }
    // The underline goes with the focus.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), cases.last().Label);
    EXPECT_EQ(cases.last().Label->grab().toImage(), plain);

    // 添加新用户: the name typed in the field before it is added.
    for (int i = 0; i < 30 && QApplication::focusWidget() != login->ediAddUser; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), login->ediAddUser);
    login->ediAddUser->selectAll();
    QTest::keyClicks(login->ediAddUser, QStringLiteral("Lily"));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), login->labAdd);
    press(Qt::Key_Space);
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("用户添加成功！")});
    EXPECT_TRUE(UserExists(QStringLiteral("Lily")));
}

// F2 turns on the list's editor mode, in which no editor opens (the list
// edits nothing): the user's name stays shown, as it was before the key.
TEST_F(LoginTest, TheEditorModeLeavesTheNameShown)
{
    AddUsers({QStringLiteral("Tom")});
    auto login = Shown();
    QApplication::setActiveWindow(login.get());
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), login->UserList());
    const QImage before = login->UserList()->grab().toImage();
    QTest::keyClick(login->UserList(), Qt::Key_F2);
    ProcessEvents();
    EXPECT_EQ(login->UserList()->grab().toImage(), before);
    EXPECT_EQ(login->UserListCell(0, 0), QStringLiteral("Tom"));
}

}  // namespace
