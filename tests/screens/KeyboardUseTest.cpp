// The learner by keyboard alone: from the login window to a saved single
// dictation and a saved free dictation of the sample lesson, every step a key
// pressed on the control that has the focus, and not one mouse event.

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
#include "UPiboComponent.h"
#include "UStudyScreen.h"
#include "viewer/RDRichDoc.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace keyboard_use {

const QString SampleLessonName = QStringLiteral("第一课-谈季节");

QString NameOf(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("(nothing)");
}

// One key pressed and released on the control that has the focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no control has the focus; active window: "
                              << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                                               : "none")
                              << ", key " << key;
    QTest::keyClick(focus, key, modifiers);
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
        SetAudioSystem(nullptr);
    }

    // The main window's sample lesson node.
    QTreeWidgetItem* LessonNode() const
    {
        return FindTreeItem(Main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("示例课程"), SampleLessonName});
    }

    // From the library tree: Down until the sample lesson is the current
    // node, Tab to the mode button, Enter; the screen that opens.
    QWidget* OpenByKeys(TPiboMainButton* mode, const QString& screenName)
    {
        BackTo(Main.get());
        EXPECT_TRUE(TabTo(Main->tvMain, 40)) << "the library is not reached with Tab";
        QTreeWidgetItem* lesson = LessonNode();
        EXPECT_NE(lesson, nullptr);
        for (int i = 0; i < 20 && Main->tvMain->currentItem() != lesson; ++i)
            Press(Qt::Key_Down);
        EXPECT_EQ(Main->tvMain->currentItem(), lesson);
        QStringList passed;
        EXPECT_TRUE(TabTo(mode, 10, &passed)) << "the mode button is not reached with Tab: "
                                              << passed.join(QStringLiteral(", ")).toStdString();
        Press(Qt::Key_Return);
        ProcessEvents();
        QWidget* screen = Main->panFormClient->findChild<QWidget*>(screenName, Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(screen && screen->isVisible()) << screenName.toStdString() << " did not open";
        return screen;
    }

    // In a check dialog: Tab through the marked words to "保存退出" and
    // press it; how many of the words took the focus on the way.
    static void SaveByKeys(TFrmCheckWindow* dialog, int& linksVisited)
    {
        QList<int> items;
        for (int i = 0; i < 300 && QApplication::focusWidget() != dialog->ppsbSave; ++i) {
            Press(Qt::Key_Tab);
            const int item = dialog->rdCheckResult->DocumentData()->FocusedItemNo;
            if (QApplication::focusWidget() == dialog->rdCheckResult && item >= 0 && !items.contains(item))
                items << item;
        }
        linksVisited = int(items.size());
        ASSERT_EQ(QApplication::focusWidget(), dialog->ppsbSave) << "保存退出 is not reached with Tab";
        Press(Qt::Key_Return);
    }

    TWindowTestEnvironment Env{QString()};
    TTestAudioSystem System{1};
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
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("good morning everyone and welcome"));
    Press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("today we are going to talk"));
    ASSERT_TRUE(TabTo(single->PiboSpeedButton1, 5)) << "完成提交 is not reached with Tab";
    int singleLinks = 0;
    bool singleClosed = false;
    dialogs.Steps << [&](TFrmCheckWindow* dialog) {
        SaveByKeys(dialog, singleLinks);
        singleClosed = dialog->ModalResult() != mrNone;
    };
    Press(Qt::Key_Return);
    ProcessEvents();
    EXPECT_GT(singleLinks, 10);  // every missing word took the focus on the way
    EXPECT_TRUE(singleClosed);
    ASSERT_EQ(StoredDictations().size(), 1);

    // Free dictation: back to the library by Tab, the next mode button, two
    // typed lines; the free dialog stays open after saving and Esc closes it.
    auto* free = qobject_cast<TDictationScreen*>(OpenByKeys(Main->pmbtZiYou, QStringLiteral("FrmFreeSentence")));
    ASSERT_NE(free, nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Good morning, everyone"));
    Press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Today we are going"));
    ASSERT_TRUE(TabTo(free->PiboSpeedButton1, 5)) << "完成提交 is not reached with Tab";
    int freeLinks = 0;
    bool freeOpenAfterSave = false;
    bool freeClosedByEsc = false;
    dialogs.Steps << [&](TFrmCheckWindow* dialog) {
        SaveByKeys(dialog, freeLinks);
        freeOpenAfterSave = dialog->ModalResult() == mrNone;
        BackTo(dialog);
        Press(Qt::Key_Escape);
        freeClosedByEsc = dialog->ModalResult() != mrNone;
    };
    Press(Qt::Key_Return);
    ProcessEvents();
    EXPECT_GT(freeLinks, 10);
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
