// The main window hosting fake study screens: creating, reusing, replacing and
// freeing them, opening files, hot keys, dropped files, files of a kind not
// played, subtitles and the update command.

#include "HotKeys.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "UDataOperaterFun.h"
#include "UFrmIni.h"
#include "UFrmMain.h"
#include "UPiboComponent.h"
#include "UWebLinks.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QMap>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One key pressed on the control that has the focus.
void PressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no control has the focus";
    QTest::keyClick(focus, key, modifiers);
}

// Tab until target has the focus; false when it is not reached.
bool TabTo(QWidget* target)
{
    for (int i = 0; i < 80 && QApplication::focusWidget() != target && QApplication::focusWidget(); ++i)
        PressOnFocus(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// The window's picture where w lies: w as the learner sees it, over what is
// behind it.
QImage Drawn(QWidget* w)
{
    return w->window()->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).toImage();
}

// How a control is named in the failures below.
QString StopText(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    if (auto* label = qobject_cast<const QLabel*>(w); label && w->objectName().isEmpty())
        return label->text();
    return w->objectName();
}

class HostingTest : public ::testing::Test {
protected:
    TWindowTestEnvironment Env;
    TFakeScreens Screens;
    std::unique_ptr<TFrmMain> Main;

    void SetUp() override
    {
        Main = std::make_unique<TFrmMain>();
        Main->show();
        ProcessEvents();
    }

    void TearDown() override
    {
        Main.reset();
        ProcessEvents();
    }

    // Adds a media file to the list and selects it on the media page.
    void SelectMedia(const QString& path)
    {
        if (!Main->IsMediaLoaded(path))
            Main->AddMediaFile(path);
        Main->PageButtonClick(Main->ppbMedia);
        for (int i = 0; i < Main->tvMedia->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = Main->tvMedia->topLevelItem(i);
            for (int j = 0; j < root->childCount(); ++j)
                if (root->child(j)->data(0, TFrmMain::ItemPathRole).toString() == path)
                    Main->tvMedia->setCurrentItem(root->child(j));
        }
    }

    QString Temp(const QString& name) const { return Env.File(QStringLiteral("temp/") + name); }
};

TEST_F(HostingTest, ScreensAreCreatedReusedReplacedByTheirTwinAndFreed)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    const QString b = Env.File(QStringLiteral("media/b.wav"));
    WriteToneWave(a, 300);
    WriteToneWave(b, 300);
    const QString v = Env.Write(QStringLiteral("media/v.avi"));
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
    TDialogRecorder dialogs;

    SelectMedia(a);
    Main->ModeButtonClick(2);
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("show FrmSingleSentence ") + Temp(QStringLiteral("a.wav"))});
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmSingleSentence")});
    EXPECT_EQ(Main->CurMode(), 2);
    EXPECT_EQ(Main->CurFile(), a);
    EXPECT_EQ(SystemPara.FilePath, a);
    TForm* screen = Main->Screen(QStringLiteral("FrmSingleSentence"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parentWidget(), Main->panFormClient);
    EXPECT_EQ(screen->geometry(), Main->panFormClient->rect());
    EXPECT_FALSE(screen->isWindow());

    // The same item in the same mode: nothing at all.
    ScreenLog().clear();
    Main->ModeButtonClick(2);
    EXPECT_TRUE(ScreenLog().isEmpty());

    // Another audio file in the same mode reuses the screen.
    SelectMedia(b);
    Main->ModeButtonClick(2);
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("reload FrmSingleSentence ") + Temp(QStringLiteral("b.wav"))});
    EXPECT_EQ(Main->Screen(QStringLiteral("FrmSingleSentence")), screen);

    // A video file in the same mode: the twin replaces it. The screen
    // before goes before the new one shows (and fills itself).
    ScreenLog().clear();
    SelectMedia(v);
    Main->ModeButtonClick(2);
    EXPECT_EQ(ScreenLog(), (QStringList{QStringLiteral("free FrmSingleSentence"),
                                        QStringLiteral("show FrmVSingleSentence ") + v}));
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmVSingleSentence")});

    // An audio file again: a new audio screen.
    ScreenLog().clear();
    SelectMedia(a);
    Main->ModeButtonClick(2);
    EXPECT_EQ(ScreenLog(), (QStringList{QStringLiteral("free FrmVSingleSentence"),
                                        QStringLiteral("show FrmSingleSentence ") + Temp(QStringLiteral("a.wav"))}));

    // Another mode frees the screens of this one; the maker gets the library.
    ScreenLog().clear();
    Main->ModeButtonClick(6);
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmWordMake")});
    EXPECT_EQ(AsStudyScreen(Main->Screen(QStringLiteral("FrmWordMake")))->LibraryTree(), Main->tvMain);
    EXPECT_EQ(Main->labHot->text(), TFrmMain::HotKeyHintMaker);
    Main->ModeButtonClick(1);
    EXPECT_EQ(Main->labHot->text(), TFrmMain::HotKeyHintStudy);
    EXPECT_EQ(AsStudyScreen(Main->Screen(QStringLiteral("FrmBrowseRecite")))->LibraryTree(), nullptr);

    // The start page frees everything and resets mode and file.
    Main->labMainClick();
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
    EXPECT_EQ(Main->CurMode(), 0);
    EXPECT_EQ(Main->CurFile(), QString());
    EXPECT_FALSE(ScreenLog().join(u'|').contains(QStringLiteral("late")));
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
}

// The keyboard alone: the library has the focus at first; the page buttons
// come before it and (after the media list's add links and 主界面) the mode
// buttons after it in the tab order, also once a screen is hosted; Enter on a
// file of the list opens it in the current mode (browse and recite before
// any), Enter on a group node does nothing, Enter or Space on a mode button
// opens the file in that mode.
TEST_F(HostingTest, TheKeyboardOpensAFileFromTheListAndWithTheModeButtons)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 300);
    Main->AddMediaFile(a);
    TDialogRecorder dialogs;
    QApplication::setActiveWindow(Main.get());
    ProcessEvents();
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    };
    ASSERT_EQ(QApplication::focusWidget(), Main->tvMain);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Main->ppbRecent);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Main->ppbMedia);
    press(Qt::Key_Space);
    ASSERT_EQ(Main->nbMain->currentWidget(), Main->tvMedia);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Main->tvMedia);

    // A group node: Enter opens nothing.
    Main->tvMedia->setCurrentItem(Main->tvMedia->topLevelItem(0));
    ScreenLog().clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(ScreenLog().isEmpty());
    EXPECT_TRUE(dialogs.Infos.isEmpty());
    // Down to the file, Enter: browse and recite, the mode before any.
    press(Qt::Key_Down);
    ASSERT_EQ(Main->tvMedia->currentItem()->data(0, TFrmMain::ItemPathRole).toString(), a);
    press(Qt::Key_Return);
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("show FrmBrowseRecite ") + Temp(QStringLiteral("a.wav"))});
    EXPECT_EQ(Main->CurMode(), 1);

    // On to the mode buttons; the list keeps the focus.
    ASSERT_EQ(QApplication::focusWidget(), Main->tvMedia);
    for (QWidget* link : std::initializer_list<QWidget*>{Main->labAddAudio, Main->labAddAideo, Main->labMain}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), link) << link->objectName().toStdString();
    }
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Main->pmbLiuLan);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Main->pmbDanJu);
    ScreenLog().clear();
    press(Qt::Key_Return);
    EXPECT_EQ(ScreenLog(), (QStringList{QStringLiteral("free FrmBrowseRecite"),
                                        QStringLiteral("show FrmSingleSentence ") + Temp(QStringLiteral("a.wav"))}));
    EXPECT_EQ(Main->CurMode(), 2);
    // Back to the list: Enter there now opens the file in that mode, where
    // it shows already.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Main->tvMedia);
    ScreenLog().clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(ScreenLog().isEmpty());
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Main->pmbtZiYou);
    press(Qt::Key_Space);
    EXPECT_EQ(Main->CurMode(), 3);
    EXPECT_TRUE(dialogs.Infos.isEmpty());
}

// Tab goes through the main window in the order it is seen: from the library
// to 主界面, the mode buttons, the menu links, the title-bar buttons, the
// start page's links, the web site at the bottom, the page buttons and back;
// every link that opens a page shows the focus (an underline it lacks
// without it) and opens its page in the desktop's browser on Enter or Space.
TEST_F(HostingTest, TabReachesEveryLinkAndEnterOrSpaceOpensItsPage)
{
    auto* page = qobject_cast<TFrmIni*>(Main->Screen(QStringLiteral("FrmIni")));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([page] { return page->ShowFinished(); }));
    QApplication::setActiveWindow(Main.get());
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), Main->tvMain);
    QMap<QWidget*, QImage> plain;
    for (QWidget* w : Main->findChildren<TLinkLabel*>())
        plain.insert(w, Drawn(w));

    QList<QWidget*> order{Main->labMain,  Main->pmbLiuLan, Main->pmbDanJu,   Main->pmbtZiYou, Main->pmbKouYu,
                          Main->pmbFanYi, Main->pmbChengJi, Main->pmbZhiZuo, Main->labUpdate, Main->labSet,
                          Main->labHelp,  Main->labFeedback, Main->labExit,  Main->psbMin,    Main->ppsbMax,
                          Main->psbClose};
    for (TLinkLabel* link : page->Links)
        order << link;
    order << Main->labWebSite << Main->ppbKeJian << Main->ppbMedia << Main->ppbRecent << Main->tvMain;
    QStringList expected, reached;
    for (QWidget* w : order) {
        expected << StopText(w);
        PressOnFocus(Qt::Key_Tab);
        reached << StopText(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, expected);

    struct TLinkCase {
        TLinkLabel* Label;
        Qt::Key Key;
        QString Address;
    };
    QList<TLinkCase> cases{{Main->labHelp, Qt::Key_Return, MakerHelpPage()},
                           {Main->labFeedback, Qt::Key_Space, MakerFeedbackPage()}};
    for (int i = 0; i < page->Links.size(); ++i) {
        TLinkLabel* link = page->Links.at(i);
        cases << TLinkCase{link, i % 2 ? Qt::Key_Return : Qt::Key_Space, LinkAddress(StartPageLinkGroups(), link->Tag)};
    }
    cases << TLinkCase{Main->labWebSite, Qt::Key_Enter, MakerWebSite()};
    TOpenedLinks links;
    TDialogRecorder dialogs;
    for (const TLinkCase& c : cases) {
        SCOPED_TRACE(c.Label->text().toStdString());
        ASSERT_FALSE(c.Address.isEmpty());
        ASSERT_TRUE(TabTo(c.Label));
        EXPECT_NE(Drawn(c.Label), plain.value(c.Label)) << "the focused label looks as before";
        links.Opened.clear();
        PressOnFocus(c.Key);
        EXPECT_EQ(links.Opened, QList<QUrl>{QUrl(c.Address)});
        EXPECT_EQ(QApplication::focusWidget(), c.Label);
        PressOnFocus(Qt::Key_Tab);
        EXPECT_EQ(Drawn(c.Label), plain.value(c.Label)) << "the underline stays when the focus has gone";
    }
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(Main->CurMode(), 0);
}

// The other links of the main window by keys: 软件升级 says there is nothing
// newer; 设置 opens its menu, whose 清除缓存 the arrows and Enter choose; the
// media list's [添加音频] and [添加视频] open the file dialog of their kind and
// add the chosen file; 主界面 brings the start page back in place of a study
// screen; 退出 closes the window.
TEST_F(HostingTest, TheMenuLinksAddLinksAndExitWorkByKeys)
{
    Env.Write(QStringLiteral("Update.ini"), "[Update]\r\nVersion=1.1\r\nRemoteVersion=1.1\r\n");
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 300);
    Env.Write(QStringLiteral("temp/cached.wav"));
    TDialogRecorder dialogs;
    const auto backToMain = [this] {
        ProcessEvents();
        QApplication::setActiveWindow(Main.get());
        ProcessEvents();
    };
    backToMain();

    ASSERT_TRUE(TabTo(Main->labUpdate));
    PressOnFocus(Qt::Key_Return);
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("您使用的已经是最新版本了！")});
    backToMain();

    ASSERT_TRUE(TabTo(Main->labSet));
    PressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([this] { return QApplication::activePopupWidget() == Main->pmSet; }));
    QTest::keyClick(Main->pmSet, Qt::Key_Down);
    QTest::keyClick(Main->pmSet, Qt::Key_Down);
    EXPECT_EQ(Main->pmSet->activeAction(), Main->N2);
    QTest::keyClick(Main->pmSet, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&dialogs] { return dialogs.Infos.size() == 2; }));
    EXPECT_EQ(dialogs.Infos.last(), QStringLiteral("缓存数据清除成功！"));
    EXPECT_FALSE(QFileInfo::exists(Temp(QStringLiteral("cached.wav"))));
    backToMain();

    // The media page, by its page button.
    ASSERT_TRUE(TabTo(Main->ppbMedia));
    PressOnFocus(Qt::Key_Space);
    ASSERT_EQ(Main->nbMain->currentWidget(), Main->tvMedia);
    ASSERT_TRUE(TabTo(Main->labAddAudio));
    dialogs.Files << a;
    PressOnFocus(Qt::Key_Return);
    EXPECT_TRUE(Main->IsMediaLoaded(a));
    ASSERT_EQ(dialogs.FileFilters.size(), 1);
    EXPECT_TRUE(dialogs.FileFilters.last().startsWith(QStringLiteral("音频文件"))) << dialogs.FileFilters.last().toStdString();
    backToMain();
    ASSERT_TRUE(TabTo(Main->labAddAideo));
    PressOnFocus(Qt::Key_Space);
    ASSERT_EQ(dialogs.FileFilters.size(), 2);
    EXPECT_TRUE(dialogs.FileFilters.last().startsWith(QStringLiteral("视频文件"))) << dialogs.FileFilters.last().toStdString();
    backToMain();

    // A screen opened from the list by Enter; 主界面 replaces it with the
    // start page.
    ASSERT_TRUE(TabTo(Main->tvMedia));
    Main->tvMedia->setCurrentItem(FindTreeItem(Main->tvMedia, {QStringLiteral("音频文件"), QStringLiteral("a.wav")}));
    PressOnFocus(Qt::Key_Return);
    ASSERT_EQ(Main->CurMode(), 1);
    ASSERT_EQ(Main->Screen(QStringLiteral("FrmIni")), nullptr);
    ASSERT_TRUE(TabTo(Main->labMain));
    PressOnFocus(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(Main->Screen(QStringLiteral("FrmIni")), nullptr);
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
    EXPECT_EQ(Main->CurMode(), 0);

    ASSERT_TRUE(TabTo(Main->labExit));
    PressOnFocus(Qt::Key_Space);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(dialogs.Infos.size(), 2) << dialogs.Infos.join(u'|').toStdString();
}

TEST_F(HostingTest, RefusalsLeaveScreenModeAndFileAsTheyWere)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 200);
    TDialogRecorder dialogs;
    Main->PageButtonClick(Main->ppbKeJian);
    Main->tvMain->setCurrentItem(Main->tvMain->topLevelItem(0));
    Main->ModeButtonClick(1);
    Main->PageButtonClick(Main->ppbMedia);
    Main->tvMedia->setCurrentItem(nullptr);
    Main->ModeButtonClick(1);
    Main->PageButtonClick(Main->ppbRecent);
    Main->tvRecentOpen->setCurrentItem(Main->tvRecentOpen->topLevelItem(0));
    Main->ModeButtonClick(1);
    SelectMedia(a);
    QFile::remove(a);
    Main->ModeButtonClick(1);
    EXPECT_EQ(dialogs.Infos, (QStringList{QStringLiteral("请选择课件！"), QStringLiteral("请选择媒体文件！"),
                                          QStringLiteral("请选择文件！"), QStringLiteral("您选择的媒体文件不存在！")}));
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
    EXPECT_EQ(Main->CurMode(), 0);
    EXPECT_TRUE(ScreenLog().isEmpty());
}

TEST_F(HostingTest, AfterAFailedOpenTheButtonOfTheShownScreenStaysDown)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 200);
    TDialogRecorder dialogs;
    const auto click = [](TPiboMainButton* button) {
        ASSERT_TRUE(button->isVisible());
        QWidget* face = button->childAt(button->rect().center());
        ASSERT_NE(face, nullptr);
        QTest::mouseClick(face, Qt::LeftButton, Qt::NoModifier, face->mapFrom(button, button->rect().center()));
        ProcessEvents();
    };
    const auto downButtons = [this] {
        QStringList names;
        for (TPiboMainButton* button : {Main->pmbLiuLan, Main->pmbDanJu, Main->pmbtZiYou, Main->pmbKouYu,
                                        Main->pmbFanYi, Main->pmbChengJi, Main->pmbZhiZuo})
            if (button->CurrentPictureRole() == QStringLiteral("down"))
                names << button->objectName();
        return names;
    };
    EXPECT_TRUE(downButtons().isEmpty());  // the start page

    SelectMedia(a);
    click(Main->pmbLiuLan);
    ASSERT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmBrowseRecite")});
    EXPECT_EQ(downButtons(), QStringList{QStringLiteral("pmbLiuLan")});

    // 单句听写 without a selected file: refused, and the browse screen with
    // its button stays.
    Main->tvMedia->setCurrentItem(nullptr);
    click(Main->pmbDanJu);
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("请选择媒体文件！")});
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmBrowseRecite")});
    EXPECT_EQ(downButtons(), QStringList{QStringLiteral("pmbLiuLan")});

    // The file gone: refused as well.
    SelectMedia(a);
    QFile::remove(a);
    click(Main->pmbKouYu);
    EXPECT_EQ(dialogs.Infos.size(), 2);
    EXPECT_EQ(downButtons(), QStringList{QStringLiteral("pmbLiuLan")});

    // The start page leaves no button down.
    Main->ShowStartPage();
    EXPECT_TRUE(downButtons().isEmpty());
}

TEST_F(HostingTest, AModeWithoutFactoryKeepsTheStartPage)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 200);
    RegisterFormFactory(QStringLiteral("FrmFreeSentence"), nullptr);
    TDialogRecorder dialogs;
    SelectMedia(a);
    Main->ModeButtonClick(3);
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
    EXPECT_EQ(Main->CurMode(), 3);  // the mode is taken even when its screen failed
    EXPECT_TRUE(dialogs.Infos.isEmpty());

    // The study records window without a factory: nothing happens either.
    Main->pmbChengJi->OnClick();
    EXPECT_TRUE(dialogs.Infos.isEmpty());
}

TEST_F(HostingTest, TheStudyRecordsWindowRunsModallyAndIsFreed)
{
    QPointer<TForm> shown;
    RegisterFormFactory(QStringLiteral("FrmStudyRecord"), [](QWidget* parent) {
        auto* form = new TForm(parent);
        form->resize(100, 80);
        return form;
    });
    WhenModalShown([&shown](QWidget* modal) {
        shown = qobject_cast<TForm*>(modal);
        if (shown)
            shown->SetModalResult(mrOk);
    });
    Main->pmbChengJi->OnClick();
    RegisterFormFactory(QStringLiteral("FrmStudyRecord"), nullptr);
    EXPECT_TRUE(shown.isNull());  // it was shown, and is freed again
    EXPECT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmIni")});
}

TEST_F(HostingTest, HotKeysReachTheOpenScreenNotTheStartPage)
{
    EXPECT_EQ(TFrmMain::HotKeyOrder(),
              (QStringList{QStringLiteral("FrmBrowseRecite"), QStringLiteral("FrmVideoBrowseRecite"),
                           QStringLiteral("FrmSingleSentence"), QStringLiteral("FrmVSingleSentence"),
                           QStringLiteral("FrmFreeSentence"), QStringLiteral("FrmVFreeSentence"),
                           QStringLiteral("FrmTranslateTrain"), QStringLiteral("FrmVTranslateTrain"),
                           QStringLiteral("FrmStudySpeak"), QStringLiteral("FrmVStudySpeak"),
                           QStringLiteral("FrmWordMake"), QStringLiteral("FrmVWordMake")}));
    ASSERT_NE(SystemPara.HotKeyF8, 0);
    QCoreApplication::postEvent(Main.get(), new THotKeyEvent(SystemPara.HotKeyF8));
    ProcessEvents();
    EXPECT_TRUE(ScreenLog().isEmpty());

    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 200);
    SelectMedia(a);
    Main->ModeButtonClick(5);
    ScreenLog().clear();
    QCoreApplication::postEvent(Main.get(), new THotKeyEvent(SystemPara.HotKeyAltX));
    ProcessEvents();
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("hotkey FrmTranslateTrain %1").arg(SystemPara.HotKeyAltX)});
}

TEST_F(HostingTest, ClosingWhileMaximisedRestoresAndFreesTheScreensFirst)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(a, 200);
    SelectMedia(a);
    Main->ModeButtonClick(1);
    // The size the user sees before maximising is the one the window
    // returns to.
    const QSize normal = Main->size();
    QTest::mouseClick(Main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      Main->ppsbMax->mapTo(Main.get(), Main->ppsbMax->rect().center()));
    ASSERT_TRUE(Main->Maximized());
    ASSERT_NE(Main->size(), normal);
    ScreenLog().clear();
    Main->close();
    ProcessEvents();
    EXPECT_FALSE(Main->Maximized());
    EXPECT_EQ(Main->size(), normal);
    EXPECT_TRUE(Main->ppsbMax->isVisibleTo(Main.get()));
    EXPECT_TRUE(Main->ExistingScreens().isEmpty());
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("free FrmBrowseRecite")});

    // Destroyed without closing: the screens still go before the window's parts.
    Main->show();
    Main->ModeButtonClick(4);
    ASSERT_EQ(Main->ExistingScreens(), QStringList{QStringLiteral("FrmStudySpeak")});
    ScreenLog().clear();
    Main.reset();
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("free FrmStudySpeak")});
}

TEST_F(HostingTest, AnMp3IsConvertedOnceAndPaddedWithSilence)
{
    const QString wav = Env.File(QStringLiteral("media/tone.wav"));
    WriteToneWave(wav, 1000);
    const QString mp3 = Env.File(QStringLiteral("media/lesson.mp3"));
    ASSERT_EQ(TToolProcess::Execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                              QStringLiteral("64"), wav, mp3}),
              0);
    SelectMedia(mp3);
    Main->ModeButtonClick(1);
    const QString play = Temp(QStringLiteral("lesson.wav"));
    ASSERT_EQ(ScreenLog().value(0), QStringLiteral("show FrmBrowseRecite ") + play);
    const QByteArray made = FileBytes(play);
    ASSERT_GT(made.size(), 44 + 8000);  // header, 0.5 s of silence, the sound
    const QDateTime time = QFileInfo(play).lastModified();

    // The second opening (another mode) finds the WAV made from the same file.
    QFile::remove(Temp(QStringLiteral("lesson.mp3")));
    Main->ModeButtonClick(2);
    EXPECT_EQ(ScreenLog().value(2), QStringLiteral("show FrmSingleSentence ") + play);
    EXPECT_EQ(FileBytes(play), made);
    EXPECT_EQ(QFileInfo(play).lastModified(), time);
    EXPECT_FALSE(QFileInfo::exists(Temp(QStringLiteral("lesson.mp3"))));  // nothing copied again
}

TEST_F(HostingTest, AnLrcIsShiftedByHalfASecondAndTheOpenScreenReloadsIt)
{
    const QString a = Env.File(QStringLiteral("media/talk.wav"));
    WriteToneWave(a, 200);
    const QString lrc = Env.Write(QStringLiteral("subs/talk words.lrc"),
                                  "[00:01.00]Hello\r\n[00:02.50]World\r\n[00:04.00]Bye\r\n");
    Env.Write(QStringLiteral("temp/talk.plrc"), "stale");
    SelectMedia(a);
    Main->ModeButtonClick(2);
    ScreenLog().clear();
    TDialogRecorder dialogs;
    dialogs.Files << lrc;
    Main->miLoadLrc->trigger();
    EXPECT_EQ(dialogs.FileFilters.value(0), QStringLiteral("音频字幕文件(*.lrc,*.plrc) (*.lrc *.plrc)"));
    const QByteArray shifted = FileBytes(Temp(QStringLiteral("talk.lrc")));
    EXPECT_TRUE(shifted.contains("[00:01.00]Hello")) << shifted.constData();
    EXPECT_TRUE(shifted.contains("[00:03.00]World")) << shifted.constData();
    EXPECT_TRUE(shifted.contains("[00:04.50]Bye")) << shifted.constData();
    EXPECT_FALSE(QFileInfo::exists(Temp(QStringLiteral("talk.plrc"))));
    EXPECT_EQ(FileBytes(lrc), QByteArray("[00:01.00]Hello\r\n[00:02.50]World\r\n[00:04.00]Bye\r\n"));
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("subtitle FrmSingleSentence")});

    // A ".plrc" is taken as it is; the media's own subtitle file is never lost.
    const QString video = Env.Write(QStringLiteral("media/film.avi"));
    const QString own = Env.Write(QStringLiteral("media/film.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");
    SelectMedia(video);
    dialogs.Files << own;
    Main->miLoadLrc->trigger();
    EXPECT_EQ(FileBytes(own), QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"));
    EXPECT_EQ(ScreenLog().size(), 1);  // the film is not the open file
    EXPECT_TRUE(dialogs.Infos.isEmpty());
}

TEST_F(HostingTest, OfThreeDroppedFilesTheFirstIsAddedAndOpened)
{
    QList<QUrl> urls;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        const QString path = Env.File(QStringLiteral("drop/") + QLatin1String(name));
        WriteToneWave(path, 200);
        urls << QUrl::fromLocalFile(path);
    }
    const auto drop = [this](const QList<QUrl>& files) {
        auto* mime = new QMimeData;
        mime->setUrls(files);
        QWidget* target = Main->tvMedia->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        delete mime;
    };
    TDialogRecorder dialogs;
    Main->PageButtonClick(Main->ppbMedia);
    drop(urls);
    const QString first = urls.first().toLocalFile();
    EXPECT_TRUE(Main->IsMediaLoaded(first));
    EXPECT_FALSE(Main->IsMediaLoaded(urls.at(1).toLocalFile()));
    EXPECT_EQ(Main->CurMode(), 1);
    EXPECT_EQ(Main->CurFile(), first);
    EXPECT_EQ(ScreenLog(), QStringList{QStringLiteral("show FrmBrowseRecite ") + Temp(QStringLiteral("one.wav"))});

    // Dropping a listed file does nothing at all.
    drop({urls.first()});
    EXPECT_EQ(ScreenLog().size(), 1);
    EXPECT_TRUE(dialogs.Infos.isEmpty());
}

// A file of a kind the program does not play, chosen by name in the file
// dialog of [添加视频] or [添加音频] (each clicked where drawn) or dropped on
// the media list, is refused with a message naming the kinds it takes; the
// list stays as it was and nothing opens. A file of a kind it takes is still
// added by the same link. An MP4 video and a FLAC sound that ffmpeg wrote.
TEST_F(HostingTest, AFileOfAKindNotPlayedIsRefusedWithTheKindsTaken)
{
    const QString mp4 = Env.File(QStringLiteral("media/clip.mp4"));
    const QString flac = Env.File(QStringLiteral("media/voice.flac"));
    const QString avi = Env.File(QStringLiteral("media/clip.avi"));
    const struct {
        QString Path;
        QStringList Args;
    } made[] = {
        {mp4,
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=1:size=160x120:rate=10"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")}},
        {flac, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1")}},
        {avi,
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=1:size=160x120:rate=10"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")}},
    };
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("media"))));
    for (const auto& m : made) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + m.Args +
                         QStringList{m.Path});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().data();
        ASSERT_TRUE(QFileInfo(m.Path).size() > 0) << m.Path.toStdString();
    }
    const QString refusal = QStringLiteral("不支持此媒体文件格式，只能载入WAV、MP3音频文件和AVI、ASF、WMV视频文件！");
    TDialogRecorder dialogs;
    Main->PageButtonClick(Main->ppbMedia);
    ProcessEvents();
    const auto listed = [this] {
        QStringList files;
        for (int i = 0; i < Main->tvMedia->topLevelItemCount(); ++i)
            for (int j = 0; j < Main->tvMedia->topLevelItem(i)->childCount(); ++j)
                files << Main->tvMedia->topLevelItem(i)->child(j)->data(0, TFrmMain::ItemPathRole).toString();
        return files;
    };
    const auto clickDrawn = [](QWidget* w) {
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        ProcessEvents();
    };
    const auto drop = [this](const QString& file) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QWidget* target = Main->tvMedia->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        ProcessEvents();
    };

    const struct {
        const char* Way;
        QString File;
        std::function<void()> Add;
    } refused[] = {
        {"[添加视频]", mp4, [&] { clickDrawn(Main->labAddAideo); }},
        {"[添加音频]", flac, [&] { clickDrawn(Main->labAddAudio); }},
        {"dropped", mp4, [&] { drop(mp4); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Way);
        dialogs.Infos.clear();
        ScreenLog().clear();
        const QStringList before = listed();
        dialogs.Files << c.File;
        c.Add();
        EXPECT_EQ(dialogs.Infos, QStringList{refusal});
        EXPECT_EQ(listed(), before);
        EXPECT_TRUE(ScreenLog().isEmpty()) << ScreenLog().join(u'|').toStdString();
        dialogs.Files.clear();
    }

    dialogs.Infos.clear();
    dialogs.Files << avi;
    clickDrawn(Main->labAddAideo);
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    EXPECT_TRUE(Main->IsMediaLoaded(avi));
}

TEST_F(HostingTest, RecentFilesMoveToTheTopExceptWhenOpenedFromTheRecentList)
{
    const QString a = Env.File(QStringLiteral("media/a.wav"));
    const QString b = Env.File(QStringLiteral("media/b.wav"));
    WriteToneWave(a, 200);
    WriteToneWave(b, 200);
    SelectMedia(a);
    Main->ModeButtonClick(1);
    SelectMedia(b);
    Main->ModeButtonClick(1);
    QTreeWidgetItem* group = Main->RecentGroup(1);
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), b);

    Main->PageButtonClick(Main->ppbRecent);
    Main->tvRecentOpen->setCurrentItem(Main->RecentGroup(1)->child(1));  // a
    Main->ModeButtonClick(2);
    EXPECT_EQ(Main->CurFile(), a);
    EXPECT_EQ(Main->RecentGroup(1)->child(0)->text(0), b);  // unchanged order

    SelectMedia(a);
    Main->ModeButtonClick(3);
    EXPECT_EQ(Main->RecentGroup(1)->child(0)->text(0), a);
    EXPECT_EQ(Main->RecentGroup(1)->childCount(), 2);
}

TEST_F(HostingTest, TheUpdateLinkHandsOverToTheUpdater)
{
    const QString ini = Env.File(QStringLiteral("Update.ini"));
    Env.Write(QStringLiteral("Update.ini"), "[Update]\r\nVersion=1.1\r\nRemoteVersion=1.1\r\n");
    const QString marker = Env.File(QStringLiteral("update/started"));
    const QString script = Env.Write(QStringLiteral("pibozun"),
                                     QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    TDialogRecorder dialogs;

    Main->labUpdate->OnClick();
    EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("您使用的已经是最新版本了！")});
    EXPECT_TRUE(dialogs.Questions.isEmpty());

    Env.Write(QStringLiteral("Update.ini"), "[Update]\r\nVersion=1.1\r\nRemoteVersion=1.2\r\n");
    dialogs.QuestionAnswers << false;
    Main->labUpdate->OnClick();
    EXPECT_EQ(dialogs.Questions, QStringList{QStringLiteral("有新版本可更新，是否更新？")});

    // Yes: the running loop ends and the updater starts.
    QFileSystemWatcher watcher({Env.File(QStringLiteral("update"))});
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [this] { Main->labUpdate->OnClick(); });
    const int result = loop.exec();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialogs.Questions.size(), 2);
    // The ended loop stays ended for new loops of this thread: wait by
    // processing events, woken by the folder watcher.
    EXPECT_TRUE(WaitFor([&marker] { return QFileInfo::exists(marker); }));
    Q_UNUSED(ini);
    // The application's own loop, run once and ended at once, lets new loops
    // of this thread run again: the tests after this one open dialogs.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(7); });
    EXPECT_EQ(probe.exec(), 7);
}

}  // namespace
