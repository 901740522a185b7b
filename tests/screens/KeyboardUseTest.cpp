// The learner by keyboard alone: from the login window to a saved single
// dictation and a saved free dictation of the sample lesson, every step a key
// pressed on the control that has the focus, and not one mouse event.

#include "ScreensOnServer.h"
#include "SoundServers.h"
#include "TestAudioDevice.h"
#include "WindowsTestSupport.h"

#include "AudioDevice.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UDictationScreen.h"
#include "UFrmFreeCheck.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "UFrmSingleCheck.h"
#include "UFrmWordMakeBase.h"
#include "UFreeDictation.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "USpeakScreen.h"
#include "UStudyScreen.h"
#include "USingleDictation.h"
#include "UTranslateScreen.h"
#include "viewer/RDRichDoc.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace keyboard_use {

const QString SampleLessonName = QStringLiteral("第一课-谈季节");
const QString SampleVideoLessonName = QStringLiteral("第一课-我的一天");

QString NameOf(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(nothing)");
}

// The window of the control that has the focus, where the keyboard sends
// its keys.
QWindow* KeyWindow()
{
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, nullptr) << "no control has the focus; active window: "
                              << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                                               : "none");
    return focus ? focus->window()->windowHandle() : nullptr;
}

// One key pressed and released, each sent as the keyboard sends it: to the
// window, whose control with the focus at that moment gets it.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = KeyWindow();
    ASSERT_NE(window, nullptr) << "key " << key;
    QTest::keyPress(window, key, modifiers);
    ProcessEvents();
    // The press may have closed its window (Enter in a message box): the
    // release goes where the focus is now, if anywhere.
    if (QApplication::focusWidget() != nullptr)
        QTest::keyRelease(QApplication::focusWidget()->window()->windowHandle(), key, modifiers);
}

// Text typed key by key into the control that has the focus.
void Type(const QString& text)
{
    for (QChar c : text) {
        QWindow* window = KeyWindow();
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, c.toLatin1());
    }
}

// The window the learner comes back to once a box in front of it has gone,
// active again as the window manager makes it.
void BackTo(QWidget* window)
{
    ProcessEvents();
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

// Tab until target has the focus; false when it is not reached in limit presses.
bool TabTo(QWidget* target, int limit, QStringList* passed = nullptr)
{
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        if (passed)
            *passed << NameOf(QApplication::focusWidget());
        Press(Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Counts every mouse press, release and double click anywhere.
class TMouseWatch : public QObject {
public:
    TMouseWatch() { qApp->installEventFilter(this); }
    ~TMouseWatch() override { qApp->removeEventFilter(this); }
    int Events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: ++Events; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs the next queued step on each check dialog once it is the active
// window; answers every information box with Enter, recording its text.
class TKeyedDialogs : public QObject {
public:
    TKeyedDialogs() { qApp->installEventFilter(this); }
    ~TKeyedDialogs() override { qApp->removeEventFilter(this); }

    QList<std::function<void(TFrmCheckWindow*)>> Steps;
    QStringList Infos;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = event->type() == QEvent::Show ? qobject_cast<TForm*>(watched) : nullptr;
        if (auto* check = qobject_cast<TFrmCheckWindow*>(window)) {
            auto step = Steps.isEmpty() ? std::function<void(TFrmCheckWindow*)>() : Steps.takeFirst();
            QPointer<TFrmCheckWindow> guard(check);
            QTimer::singleShot(0, this, [guard, step] {
                if (!guard || !WaitFor([guard] { return !guard || QApplication::activeWindow() == guard; }) || !guard)
                    return;
                if (step)
                    step(guard);
                else
                    ADD_FAILURE() << "a check dialog nobody expected";
            });
        } else if (auto* info = qobject_cast<TFrmShowInfo*>(window)) {
            QPointer<TFrmShowInfo> guard(info);
            QTimer::singleShot(0, this, [this, guard] {
                if (!guard || !WaitFor([guard] { return !guard || QApplication::activeWindow() == guard; }) || !guard)
                    return;
                Infos << guard->labInfo->text();
                Press(Qt::Key_Return);
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs f on each window of the program once it is shown and active, inside
// whatever modal loop shows it.
class TWindowWatch : public QObject {
public:
    explicit TWindowWatch(std::function<void(QWidget*)> f) : FOnShown(std::move(f)) { qApp->installEventFilter(this); }
    ~TWindowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* window = event->type() == QEvent::Show ? qobject_cast<TForm*>(watched) : nullptr) {
            QPointer<TForm> guard(window);
            QTimer::singleShot(0, this, [this, guard] {
                if (guard && WaitFor([guard] { return !guard || QApplication::activeWindow() == guard; }) && guard)
                    FOnShown(guard);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QWidget*)> FOnShown;
};

struct TStoredDictation {
    QString Name;
    QString SampleLessonName;
    QString Accuracy;
};

QList<TStoredDictation> StoredDictations()
{
    QList<TStoredDictation> rows;
    QSqlQuery query(DataInterface->Connection());
    EXPECT_TRUE(query.exec(QStringLiteral("select name, kejianname, accuracy from singledictaterecord order by id")));
    while (query.next())
        rows << TStoredDictation{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
    return rows;
}

}  // namespace keyboard_use

using namespace keyboard_use;

class KeyboardUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterStudyScreens();
        SetAudioSystem(&System);
        const QString lesson = Env.File(QStringLiteral("audio/示例课程/") + SampleLessonName + QStringLiteral(".pibo"));
        QDir().mkpath(QFileInfo(lesson).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), lesson));
        const QString video = Env.File(QStringLiteral("video/示例课程/") + SampleVideoLessonName + QStringLiteral(".vpibo"));
        QDir().mkpath(QFileInfo(video).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(PIBO_SAMPLE_VIDEO_LESSON), video));
        const QString words = QStringLiteral("data/dict/english.1-0-0.dic");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PIBO_BUILT_PROGRAM_FOLDER) + words, Env.File(words)));
        for (const char16_t* name : {u"Alice", u"小明"}) {
            TUserInfo user;
            user.UserName = QString::fromUtf16(name);
            user.UserPass = QStringLiteral("402719");
            ASSERT_TRUE(AddUser(user));
        }
        SystemPara.UserInfo.UserName.clear();
    }
    void TearDown() override
    {
        if (Main) {
            Main->close();
            ProcessEvents();
            SetMainForm(nullptr);
            Main.reset();
        }
        ProcessEvents();
        if (Real)
            EndRealOutput(System, Real, Errors);
        SetAudioSystem(nullptr);
    }

    // The main window's sample lesson node (audio or video).
    QTreeWidgetItem* LessonNode(bool video = false) const
    {
        return video ? FindTreeItem(Main->tvMain,
                                    {QStringLiteral("视频课件"), QStringLiteral("示例课程"), SampleVideoLessonName})
                     : FindTreeItem(Main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("示例课程"), SampleLessonName});
    }

    // From the library tree: Down until the sample lesson is the current
    // node, Tab to the mode button.
    void TabToMode(TPiboMainButton* mode, bool video = false)
    {
        BackTo(Main.get());
        EXPECT_TRUE(TabTo(Main->tvMain, 40)) << "the library is not reached with Tab";
        QTreeWidgetItem* lesson = LessonNode(video);
        EXPECT_NE(lesson, nullptr);
        for (int i = 0; i < 20 && Main->tvMain->currentItem() != lesson; ++i)
            Press(Qt::Key_Down);
        EXPECT_EQ(Main->tvMain->currentItem(), lesson);
        QStringList passed;
        EXPECT_TRUE(TabTo(mode, 10, &passed)) << "the mode button is not reached with Tab: "
                                              << passed.join(QStringLiteral(", ")).toStdString();
    }

    QWidget* Screen(const QString& screenName) const
    {
        return Main->panFormClient->findChild<QWidget*>(screenName, Qt::FindDirectChildrenOnly);
    }

    // Tab to the mode button, Enter; the screen that opens.
    QWidget* OpenByKeys(TPiboMainButton* mode, const QString& screenName, bool video = false)
    {
        TabToMode(mode, video);
        Press(Qt::Key_Return);
        ProcessEvents();
        QWidget* screen = Screen(screenName);
        EXPECT_TRUE(screen && screen->isVisible()) << screenName.toStdString() << " did not open";
        return screen;
    }

    // The main window shown and active, a learner logged in.
    void ShowMain()
    {
        SystemPara.UserInfo.UserName = QStringLiteral("Alice");
        Main = std::make_unique<TFrmMain>();
        SetMainForm(Main.get());
        Main->show();
        QApplication::setActiveWindow(Main.get());
        ProcessEvents();
    }

    // In a check dialog: Tab to "保存退出" and Space; the controls Tab
    // passed on the way.
    static void SaveByKeys(TFrmCheckWindow* dialog, QStringList& passed)
    {
        for (int i = 0; i < 10 && QApplication::focusWidget() != dialog->ppsbSave; ++i) {
            passed << NameOf(QApplication::focusWidget());
            Press(Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), dialog->ppsbSave)
            << "保存退出 is not reached with Tab: " << passed.join(QStringLiteral(", ")).toStdString();
        Press(Qt::Key_Space);
    }

    TWindowTestEnvironment Env{QString()};
    TTestAudioSystem System{1};
    // A case on a private sound server: the real output in place of System.
    std::unique_ptr<TQtAudioSystem> Real;
    std::unique_ptr<TShowInfoExceptionHandler> Errors;
    std::unique_ptr<TFrmMain> Main;
};

TEST_F(KeyboardUse, FromLoginToASavedSingleAndFreeDictation)
{
    TMouseWatch mouse;
    TKeyedDialogs dialogs;

    // Login: the list has the focus; Down to the second user, Enter.
    {
        TFrmLogin login;
        login.show();
        QApplication::setActiveWindow(&login);
        ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), login.UserList());
        const QString chosen = login.UserListCell(0, 1);
        ASSERT_FALSE(chosen.isEmpty());
        Press(Qt::Key_Down);
        ASSERT_EQ(login.UserListCurrentRow(), 1);
        Press(Qt::Key_Return);
        ASSERT_EQ(login.ModalResult(), mrOk) << "Enter did not log in";
        EXPECT_EQ(SystemPara.UserInfo.UserName, chosen);
    }
    const QString user = SystemPara.UserInfo.UserName;

    Main = std::make_unique<TFrmMain>();
    SetMainForm(Main.get());
    Main->show();
    QApplication::setActiveWindow(Main.get());
    ProcessEvents();

    // Single dictation: two answers, each ended with Enter; Tab to "完成提交".
    auto* single = qobject_cast<TDictationScreen*>(OpenByKeys(Main->pmbDanJu, QStringLiteral("FrmSingleSentence")));
    ASSERT_NE(single, nullptr);
    Type(QStringLiteral("good morning everyone and welcome"));
    Press(Qt::Key_Return);
    Type(QStringLiteral("today we are going to talk"));
    ASSERT_TRUE(TabTo(single->PiboSpeedButton1, 5)) << "完成提交 is not reached with Tab";
    QStringList singlePassed;
    bool singleClosed = false;
    dialogs.Steps << [&](TFrmCheckWindow* dialog) {
        SaveByKeys(dialog, singlePassed);
        singleClosed = dialog->ModalResult() != mrNone;
    };
    Press(Qt::Key_Return);
    ProcessEvents();
    // The result is one Tab stop, whatever words it marks as missing.
    const QStringList toSave = {QStringLiteral("psbClose"), QStringLiteral("ediCard"), QStringLiteral("rdCheckResult")};
    EXPECT_EQ(singlePassed, toSave);
    EXPECT_TRUE(singleClosed);
    // The answers went to the rows they were typed for.
    auto* grid = qobject_cast<TSingleDictationScreen*>(single)->Grid;
    EXPECT_EQ(grid->GetCells(1, 0), QStringLiteral("good morning everyone and welcome"));
    EXPECT_EQ(grid->GetCells(1, 1), QStringLiteral("today we are going to talk"));
    ASSERT_EQ(StoredDictations().size(), 1);

    // Free dictation: back to the library by Tab, the next mode button, two
    // typed lines; the free dialog stays open after saving and Esc closes it.
    auto* free = qobject_cast<TDictationScreen*>(OpenByKeys(Main->pmbtZiYou, QStringLiteral("FrmFreeSentence")));
    ASSERT_NE(free, nullptr);
    Type(QStringLiteral("Good morning, everyone"));
    Press(Qt::Key_Return);
    Type(QStringLiteral("Today we are going"));
    ASSERT_TRUE(TabTo(free->PiboSpeedButton1, 5)) << "完成提交 is not reached with Tab";
    QStringList freePassed;
    bool freeOpenAfterSave = false;
    bool freeClosedByEsc = false;
    dialogs.Steps << [&](TFrmCheckWindow* dialog) {
        SaveByKeys(dialog, freePassed);
        freeOpenAfterSave = dialog->ModalResult() == mrNone;
        BackTo(dialog);
        Press(Qt::Key_Escape);
        freeClosedByEsc = dialog->ModalResult() != mrNone;
    };
    Press(Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(freePassed, toSave);
    EXPECT_TRUE(freeOpenAfterSave);
    EXPECT_TRUE(freeClosedByEsc);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const QList<TStoredDictation> rows = StoredDictations();
    ASSERT_EQ(rows.size(), 2);
    for (const TStoredDictation& row : rows) {
        EXPECT_EQ(row.Name, user);
        EXPECT_EQ(row.SampleLessonName, SampleLessonName + QStringLiteral(".wav"));
    }
    EXPECT_NE(rows[0].Accuracy, QStringLiteral("0%"));
    EXPECT_EQ(dialogs.Infos, (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！")}));
    EXPECT_TRUE(dialogs.Steps.isEmpty());
    EXPECT_EQ(mouse.Events, 0);
}

// Enter on 单句听写 opens the screen, which puts the focus in its editor
// while the key is still down: the release of that Enter reaches the editor,
// which never saw its press and does not act on it. The screen stays on
// sentence 1, which it plays, and what is typed goes to row 1 (the editor
// took the release for an answer's end and went on to sentence 2). The
// audio and the video screen alike.
TEST_F(KeyboardUse, AScreenOpenedByEnterStartsOnItsFirstSentence)
{
    ShowMain();
    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "audio");
        TabToMode(Main->pmbDanJu, video);
        QWindow* window = Main->windowHandle();
        QTest::keyPress(window, Qt::Key_Return);
        ProcessEvents();
        auto* screen = qobject_cast<TSingleDictationScreen*>(
            Screen(video ? QStringLiteral("FrmVSingleSentence") : QStringLiteral("FrmSingleSentence")));
        ASSERT_TRUE(screen && screen->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), screen->InputWidget);
        QTest::keyRelease(window, Qt::Key_Return);
        ProcessEvents();

        EXPECT_EQ(screen->Grid->Row(), 0);
        ASSERT_NE(screen->Transport()->Player(), nullptr);
        EXPECT_EQ(screen->Transport()->Player()->PlayQueueIndex(), 0);
        EXPECT_EQ(screen->Grid->GetCells(2, 0), QStringLiteral("1"));  // played once
        EXPECT_EQ(screen->Grid->GetCells(2, 1), QStringLiteral("0"));
        Type(QStringLiteral("good morning"));
        EXPECT_EQ(screen->Grid->GetCells(1, 0), QStringLiteral("good morning"));
        EXPECT_EQ(screen->Grid->GetCells(1, 1), QString());
        // Enter ended in the editor goes on to row 2, as before.
        Press(Qt::Key_Return);
        EXPECT_EQ(screen->Grid->Row(), 1);
        EXPECT_EQ(screen->Transport()->Player()->PlayQueueIndex(), 1);
    }
}

// While a message box is open, the screens' hot keys do nothing. F8 on a
// stopped single dictation with no sentence chosen brings "请选择要播放的项！";
// each hot key pressed while it is open leaves the screen as it was (Alt+X
// moved the dictation row behind it). Once the box is gone, Alt+X moves on.
TEST_F(KeyboardUse, HotKeysDoNothingWhileAMessageBoxIsOpen)
{
    ShowMain();
    auto* screen =
        qobject_cast<TSingleDictationScreen*>(OpenByKeys(Main->pmbDanJu, QStringLiteral("FrmSingleSentence")));
    ASSERT_NE(screen, nullptr);
    TTransportPlayer* player = screen->Transport()->Player();
    ASSERT_NE(player, nullptr);
    TPiboSpeedButton* stop = screen->Transport()->psbStop;
    QTest::mouseClick(stop, Qt::LeftButton, Qt::NoModifier, stop->rect().center());
    ProcessEvents();
    ASSERT_FALSE(player->Active());

    struct TState {
        int Row;
        int Queued;
        bool Active;
        bool operator==(const TState&) const = default;
    };
    const auto state = [&] { return TState{screen->Grid->Row(), player->PlayQueueIndex(), player->Active()}; };
    const TState before = state();
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Name;
    } hotKeys[] = {{Qt::Key_F5, Qt::NoModifier, "F5"},  {Qt::Key_F7, Qt::NoModifier, "F7"},
                   {Qt::Key_F8, Qt::NoModifier, "F8"},  {Qt::Key_F9, Qt::NoModifier, "F9"},
                   {Qt::Key_Z, Qt::AltModifier, "Alt+Z"}, {Qt::Key_X, Qt::AltModifier, "Alt+X"}};

    QStringList infos;
    QStringList changedBy;
    TWindowWatch watch([&](QWidget* window) {
        auto* box = qobject_cast<TFrmShowInfo*>(window);
        if (!box)
            return;
        infos << box->labInfo->text();
        // A box that a hot key opened behind the first one only goes.
        if (infos.size() == 1)
            for (const auto& k : hotKeys) {
                QTest::keyClick(box->windowHandle(), k.Key, k.Modifiers);
                ProcessEvents();
                if (!(state() == before))
                    changedBy << QString::fromLatin1(k.Name);
            }
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    Press(Qt::Key_F8);
    ProcessEvents();
    EXPECT_EQ(infos, QStringList{QStringLiteral("请选择要播放的项！")});
    EXPECT_TRUE(changedBy.isEmpty()) << changedBy.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(state() == before);

    BackTo(Main.get());
    Press(Qt::Key_X, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(screen->Grid->Row(), 1);
    EXPECT_EQ(player->PlayQueueIndex(), 1);
}


// Every study screen opens with the focus in it, where the learner works:
// the sentence grid (browse and recite, speak and record), the answer editor
// (dictation), the word tiles (translation), the line editor (the maker);
// a Tab or two from there reaches the screen's own buttons, 播放原音 in
// 口语模仿 among them, not the window's links and title bar. So it is when
// the screen is opened by keys (Tab to the mode button, Enter), by a click
// on the mode button while the focus is in the screen it replaces, and when
// another lesson opens in the screen already shown (Enter in the library).
TEST_F(KeyboardUse, AStudyScreenOpensWithTheFocusInIt)
{
    // A second audio lesson, for a screen that takes up another lesson.
    const QString second = Env.File(QStringLiteral("audio/示例课程/第二课.pibo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), second));
    ShowMain();
    TKeyedDialogs dialogs;

    const auto inGrid = [](QWidget* screen, QWidget* focus) {
        auto* grid = static_cast<QWidget*>(qobject_cast<TSentenceScreen*>(screen)->Grid);
        return focus == grid || grid->isAncestorOf(focus);
    };
    struct TCase {
        TPiboMainButton* Mode;
        bool Video;
        QString Name;
        // Where the focus is to be, and the button Tab reaches in Tabs presses.
        std::function<bool(QWidget* screen, QWidget* focus)> FocusRight;
        std::function<QWidget*(QWidget* screen)> Button;
        int Tabs;
    };
    const auto sentenceCase = [&](TPiboMainButton* mode, bool video, const QString& name) {
        return TCase{mode, video, name, inGrid,
                     [](QWidget* s) { return qobject_cast<TSentenceScreen*>(s)->Transport()->psbPlay; }, 1};
    };
    const auto speakCase = [&](bool video, const QString& name) {
        return TCase{Main->pmbKouYu, video, name, inGrid,
                     [](QWidget* s) { return qobject_cast<TSpeakScreen*>(s)->ppsbPlaySur; }, 2};
    };
    const auto singleCase = [&](bool video, const QString& name) {
        return TCase{Main->pmbDanJu, video, name,
                     [](QWidget* s, QWidget* f) { return f == qobject_cast<TSingleDictationScreen*>(s)->InputWidget; },
                     [](QWidget* s) { return qobject_cast<TDictationScreen*>(s)->PiboSpeedButton1; }, 1};
    };
    const auto freeCase = [&](bool video, const QString& name) {
        return TCase{Main->pmbtZiYou, video, name,
                     [](QWidget* s, QWidget* f) { return f == qobject_cast<TFreeDictationScreen*>(s)->rdeEditWidget; },
                     [](QWidget* s) { return qobject_cast<TDictationScreen*>(s)->PiboSpeedButton1; }, 1};
    };
    const auto translateCase = [&](bool video, const QString& name) {
        return TCase{Main->pmbFanYi, video, name,
                     [](QWidget* s, QWidget* f) { return f == qobject_cast<TTranslateScreen*>(s)->ppwSur; },
                     [](QWidget* s) { return qobject_cast<TTranslateScreen*>(s)->ppsbDone; }, 2};
    };
    const auto makerCase = [&](bool video, const QString& name) {
        return TCase{Main->pmbZhiZuo, video, name,
                     [](QWidget* s, QWidget* f) {
                         QWidget* edit = qobject_cast<TFrmWordMakeBase*>(s)->rdeEdit;
                         return f == edit || edit->isAncestorOf(f);
                     },
                     [](QWidget* s) { return qobject_cast<TFrmWordMakeBase*>(s)->ppsbLoadLrc; }, video ? 3 : 4};
    };
    const QList<TCase> cases{
        sentenceCase(Main->pmbLiuLan, false, QStringLiteral("FrmBrowseRecite")),
        speakCase(false, QStringLiteral("FrmStudySpeak")),
        singleCase(false, QStringLiteral("FrmSingleSentence")),
        freeCase(false, QStringLiteral("FrmFreeSentence")),
        translateCase(false, QStringLiteral("FrmTranslateTrain")),
        makerCase(false, QStringLiteral("FrmWordMake")),
        sentenceCase(Main->pmbLiuLan, true, QStringLiteral("FrmVideoBrowseRecite")),
        speakCase(true, QStringLiteral("FrmVStudySpeak")),
        singleCase(true, QStringLiteral("FrmVSingleSentence")),
        freeCase(true, QStringLiteral("FrmVFreeSentence")),
        translateCase(true, QStringLiteral("FrmVTranslateTrain")),
        makerCase(true, QStringLiteral("FrmVWordMake")),
    };

    // The focus is where the case wants it, and Tab goes from there through
    // the screen's own controls to its button.
    const auto checkScreen = [&](const TCase& c, QWidget* screen) {
        ASSERT_TRUE(screen && screen->isVisible()) << c.Name.toStdString() << " did not open";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && c.FocusRight(screen, focus))
            << c.Name.toStdString() << ": the focus is on " << NameOf(focus).toStdString() << " ("
            << (focus ? focus->metaObject()->className() : "") << ")";
        QWidget* button = c.Button(screen);
        QStringList passed;
        for (int i = 0; i < c.Tabs && QApplication::focusWidget() != button; ++i) {
            Press(Qt::Key_Tab);
            passed << NameOf(QApplication::focusWidget());
            EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget()))
                << c.Name.toStdString() << ": Tab left the screen: " << passed.join(u' ').toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), button)
            << c.Name.toStdString() << ": " << NameOf(button).toStdString() << " is not reached in " << c.Tabs
            << " Tabs: " << passed.join(u' ').toStdString();
    };

    // By keys.
    for (const TCase& c : cases) {
        SCOPED_TRACE(("keys: " + c.Name).toStdString());
        TabToMode(c.Mode, c.Video);
        Press(Qt::Key_Return);
        ProcessEvents();
        checkScreen(c, Screen(c.Name));
    }

    // By clicks on the mode buttons where they are drawn, the focus in the
    // screen that gives way (on the button Tab reached).
    for (const TCase& c : cases) {
        SCOPED_TRACE(("click: " + c.Name).toStdString());
        BackTo(Main.get());
        Main->tvMain->setCurrentItem(LessonNode(c.Video));
        ASSERT_TRUE(Main->ExistingScreens().size() == 1 &&
                    Main->Screen(Main->ExistingScreens().first())->isAncestorOf(QApplication::focusWidget()))
            << NameOf(QApplication::focusWidget()).toStdString();
        // The press goes to what is drawn there: the button or a part of it.
        const QPoint centre = c.Mode->rect().center();
        QWidget* target = c.Mode->childAt(centre) ? c.Mode->childAt(centre) : c.Mode;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(c.Mode, centre));
        ProcessEvents();
        ASSERT_EQ(Main->ExistingScreens(), QStringList{c.Name});
        checkScreen(c, Screen(c.Name));
    }

    // Another lesson in the screen on show: back to the library by
    // Shift+Tab, the second lesson, Enter.
    {
        SCOPED_TRACE("reload");
        Main->tvMain->setCurrentItem(Main->tvMain->topLevelItem(0));
        TabToMode(Main->pmbKouYu);
        Press(Qt::Key_Return);
        ProcessEvents();
        QWidget* screen = Screen(QStringLiteral("FrmStudySpeak"));
        for (int i = 0; i < 40 && QApplication::focusWidget() != Main->tvMain; ++i)
            Press(Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), Main->tvMain);
        QTreeWidgetItem* other =
            FindTreeItem(Main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("示例课程"), QStringLiteral("第二课")});
        ASSERT_NE(other, nullptr);
        Press(Qt::Key_Home);
        for (int i = 0; i < 20 && Main->tvMain->currentItem() != other; ++i)
            Press(Qt::Key_Down);
        ASSERT_EQ(Main->tvMain->currentItem(), other);
        Press(Qt::Key_Return);
        ProcessEvents();
        ASSERT_EQ(Main->CurFile(), second);
        ASSERT_EQ(Screen(QStringLiteral("FrmStudySpeak")), screen);
        checkScreen(speakCase(false, QStringLiteral("FrmStudySpeak")), screen);
    }
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
}

// A video screen opened while the sound server is held still, after the
// program has played on it (its sound started): the screen's ▶ gets no
// sound output, and the box that says so, answered with Enter, gives the keys
// back to the screen, also
// where the window system activates no window by itself when a box goes
// (the offscreen platform): the focus is where it was, in the sentence
// grid, and Tab goes on from there to ▶. Runs on a private sound server
// (the case below), the video's sound on the real output as in the program.
TEST_F(KeyboardUse, TheKeysComeBackToTheScreenOnceTheSoundOutputsMessageIsAnswered)
{
    QString socket;
    TSoundServerKind kind = TSoundServerKind::PulseAudio;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside the test that starts it on its private sound server";
    ASSERT_NO_FATAL_FAILURE(UseRealOutputOnServer(socket, Errors, Real));
    ShowMain();
    TKeyedDialogs dialogs;
    // A video lesson opened on the server first.
    auto* first = qobject_cast<TDictationScreen*>(OpenByKeys(Main->pmbDanJu, QStringLiteral("FrmVSingleSentence"), true));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return first->Transport()->Player()->TotalTime() > 0; }, 60000));
    ASSERT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    // Its ▶ is heard on the server (the play moves on what the server
    // plays), and ■ holds its output there, paused, as the screen goes.
    TPiboVideoClass* firstPlayer = first->VideoPlayer();
    ASSERT_NE(firstPlayer, nullptr);
    const std::int64_t from = firstPlayer->PlayTime();
    QTest::mouseClick(first->Transport()->psbPlay, Qt::LeftButton, Qt::NoModifier,
                      first->Transport()->psbPlay->rect().center());
    ASSERT_TRUE(RunEventsUntil([&] { return firstPlayer->PlayTime() >= from + 300 || !dialogs.Infos.isEmpty(); },
                               60000));
    ASSERT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    QTest::mouseClick(first->Transport()->psbStop, Qt::LeftButton, Qt::NoModifier,
                      first->Transport()->psbStop->rect().center());
    ASSERT_EQ(firstPlayer->VideoPlayState(), vpsStop);

    // The server is held still (it takes connections and answers none):
    // the next screen's play gets no sound output.
    struct TLetGo {
        QString Socket;
        ~TLetGo() { FreezeServerAt(Socket, false); }
    } letGo{socket};
    ASSERT_TRUE(FreezeServerAt(socket, true));
    auto* screen =
        qobject_cast<TSentenceScreen*>(OpenByKeys(Main->pmbLiuLan, QStringLiteral("FrmVideoBrowseRecite"), true));
    ASSERT_NE(screen, nullptr);
    // The lesson opens without the server; its ▶ asks for an output.
    ASSERT_TRUE(RunEventsUntil([&] { return screen->VideoPlayer()->TotalTime() > 0; }, 60000));
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    TPiboSpeedButton* play = screen->Transport()->psbPlay;
    ASSERT_TRUE(play->isVisible() && play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(RunEventsUntil([&] { return !dialogs.Infos.isEmpty(); }, 60000))
        << "no message; state " << static_cast<int>(screen->VideoPlayer()->VideoPlayState());
    // The focus comes back with the window's activation (the deadline only
    // guards against a hang).
    EXPECT_TRUE(WaitFor([&] { return screen->isAncestorOf(QApplication::focusWidget()); }))
        << "the focus is on " << NameOf(QApplication::focusWidget()).toStdString();
    ASSERT_EQ(dialogs.Infos.size(), 1) << dialogs.Infos.join(u'|').toStdString();
    EXPECT_TRUE(dialogs.Infos[0].endsWith(AudioErrorText(aeOutputNoAnswer))) << dialogs.Infos[0].toStdString();
    QWidget* grid = screen->Grid;
    EXPECT_TRUE(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()))
        << NameOf(QApplication::focusWidget()).toStdString();
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->Transport()->psbPlay)
        << NameOf(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(dialogs.Infos.size(), 1) << dialogs.Infos.join(u'|').toStdString();
}

TEST(KeyboardUseOnAServer, TheKeysComeBackToTheScreenOnceTheSoundOutputsMessageIsAnswered)
{
    RunCaseOnPrivateServer(QStringLiteral("KeyboardUse.TheKeysComeBackToTheScreenOnceTheSoundOutputsMessageIsAnswered"),
                           TSoundServerKind::PulseAudio);
}
