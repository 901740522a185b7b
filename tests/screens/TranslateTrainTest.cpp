// The translation-training screens: tiles into the answer row and back, the
// mark, scoring into transferrecord, skipping, the hot keys, "收藏本句", the
// player's buttons, and the sample lesson through to the study records.

#include "ScreensTestSupport.h"

#include "AnsiText.h"
#include "UCommonFun.h"
#include "UDataInterface.h"
#include "HotKeys.h"
#include "UDataOperaterFun.h"
#include "UFrmStudyRecord.h"
#include "UFrmTranslateTrain.h"
#include "UFrmVTranslateTrain.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "VideoFixtures.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// One transferrecord row as the tests compare it. The brace lists in the tests fill the members by
// position: user, words, moves, accuracy, sentence, seconds, lesson. The row's end time is left
// out because it differs on every run; StoredRows checks it on its own.
struct TStoredRow {
    QString Name;
    int WordCount = 0;
    int MoveCount = 0;
    QString Accuracy;
    QString Sentence;
    int CostTime = 0;
    QString KeJianName;
    // Member-by-member equality is what lets a whole QList of rows be compared in a single
    // EXPECT_EQ. A member added here takes part in every such comparison.
    bool operator==(const TStoredRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TStoredRow. Without it a failed comparison would show the rows as raw bytes.
void PrintTo(const TStoredRow& r, std::ostream* os)
{
    *os << '{' << r.Name.toStdString() << ", " << r.WordCount << ", " << r.MoveCount << ", "
        << r.Accuracy.toStdString() << ", \"" << r.Sentence.toStdString() << "\", " << r.CostTime << ", "
        << r.KeJianName.toStdString() << '}';
}

// Returns the whole table in id order, so a test that expects one row also proves that nothing
// else was stored. The checks inside are EXPECT and not ASSERT because ASSERT needs a function
// returning void; a failed query is recorded and gives an empty list.
QList<TStoredRow> StoredRows()
{
    QList<TStoredRow> rows;
    QSqlQuery query(DataInterface->Connection());
    EXPECT_TRUE(query.exec(QStringLiteral("select name, wordcount, movecount, accuracy, sentence, costtime, "
                                          "kejianname, endtime from transferrecord order by id")));
    while (query.next()) {
        // Values are taken by column number, so the order of the select list and the order of the
        // struct's members must change together.
        rows.push_back({query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(),
                        query.value(3).toString(), query.value(4).toString(), query.value(5).toInt(),
                        query.value(6).toString()});
        // The end time is the eighth column, value 7. Only its being a valid date is checked,
        // since its value depends on when the test runs.
        EXPECT_TRUE(DateTimeFromDb(query.value(7)).isValid());
    }
    return rows;
}

// Builds the event by hand and delivers it with sendEvent, which returns after the widget's
// handler has run. The caller can therefore look at the result at once, without turning the event
// loop. The position is in the target's own coordinates.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos)
{
    // Qt tells the button that caused an event from the buttons held during it. A press has left
    // for both, a release has left as its cause but nothing held any more, and a move has neither.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Points at the first visible tile of the word and clicks it.
bool ClickWord(TPiboWordOperate* row, const QString& word)
{
    // The function leaves the loop straight after the click, because a click can change the row's
    // items while they are being walked. The centre is worked out beforehand for the same reason.
    // When a word occurs twice the first visible tile is taken, which serves as well as the other.
    for (const TPiboWordItem& item : row->WordItems())
        if (item.Visible && item.Word == word) {
            // The middle of the tile, so that rounding or a border cannot put the click on a
            // neighbour: edges at 10 and 50 give 30.
            const QPoint at((item.Rect.Left + item.Rect.Right) / 2, (item.Rect.Top + item.Rect.Bottom) / 2);
            SendMouse(row, QEvent::MouseMove, at);
            SendMouse(row, QEvent::MouseButtonPress, at);
            SendMouse(row, QEvent::MouseButtonRelease, at);
            return true;
        }
    // No visible tile carries the word. The tests wrap the call in ASSERT_TRUE, so a missing tile
    // ends the test there and not at a later, less clear check.
    return false;
}

// The texts follow the order of the items in the row. For the source row that order is shuffled,
// so tests sort the list before comparing it; for the answer row it is the order in which the
// tiles were placed.
QStringList Words(const TPiboWordOperate* row, bool visibleOnly = true)
{
    QStringList words;
    for (const TPiboWordItem& item : row->WordItems())
        if (item.Visible || !visibleOnly)
            words << item.Word;
    return words;
}

// A lesson of tone bursts with our own lines: English and Chinese per sentence.
void WriteLesson(const QString& wav, const QList<QPair<QString, QString>>& lines)
{
    // One burst of 600 for each sentence, and the same 600 spaces the time tags below, so sentence
    // 2 is tagged at 1200. The two numbers have to change together or the text drifts away from
    // the sound.
    WriteToneLesson(wav, std::vector<int>(std::size_t(lines.size()), 600));
    QString plrc;
    for (int i = 0; i < lines.size(); ++i)
        plrc += MSecToLrcTime(i * 600) + QStringLiteral("\r\n") + lines.at(i).first + QStringLiteral("\r\n") +
                lines.at(i).second + QStringLiteral("\r\n");
    const QFileInfo info(wav);
    // The subtitle file takes the wav's folder and base name: media/lesson.wav gets
    // media/lesson.plrc. Truncate replaces whatever already has that name.
    QFile file(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".plrc"));
    // ASSERT leaves only this helper when it fails. The calling test carries on, with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text is written in the ANSI encoding and not as UTF-8. The file is closed when the
    // function ends, so a screen opened afterwards finds all of it.
    file.write(StringToAnsi(plrc));
}

// The default lesson, whose sentences each serve a purpose: 0 has a single word, 1 has four words
// to put in a wrong order, 2 has a double blank between its words, and 3 is the end of the lesson.
// Tests refer to them by these indexes.
const QList<QPair<QString, QString>> Lesson = {
    {QStringLiteral("Hello."), QStringLiteral("你好。")},
    {QStringLiteral("It is warm today"), QStringLiteral("今天很暖和")},
    {QStringLiteral("Spring  comes"), QStringLiteral("春天来了")},
    {QStringLiteral("Good night"), QStringLiteral("晚安")},
};

// Gives each test its own environment, sound system, dialog recorder and screen. Tests that loop
// over cases share all but the screen between the cases, so they empty the table and the recorded
// messages themselves.
class TranslateTrain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's sound system has to be in place before a screen makes its player.
        SetAudioSystem(&System);
        SetTestHotKeys();
    }
    void TearDown() override
    {
        // The screen goes first, while the sound system its player may be using is still
        // installed. Pending events then run, and only after that is the system taken away.
        Screen.reset();
        ProcessEvents();
        SetAudioSystem(nullptr);
    }

    // Writes the lesson, then builds and shows a screen on it, with sentence 0 up when it returns.
    // It can be called again within a test, and the lesson file is then overwritten.
    void Open(const QList<QPair<QString, QString>>& lines = Lesson)
    {
        Wav = Env.File(QStringLiteral("media/lesson.wav"));
        WriteLesson(Wav, lines);
        // The new screen is constructed before the assignment destroys an old one. Loops that open
        // several screens therefore reset Screen at the end of each round, so that two never exist
        // together.
        Screen = std::make_unique<TFrmTranslateTrain>();
        // The clock moves only when the test says so.
        Screen->Timer->stop();
        Screen->SetMediaFile(Wav);
        Screen->resize(900, 600);
        Screen->show();
        ProcessEvents();
        ASSERT_NE(Screen->Player(), nullptr);
        // A player whose file did not open would make the later checks fail for reasons that have
        // nothing to do with what they test.
        ASSERT_TRUE(Screen->Player()->FileOpen());
    }
    TStudyTransport* Bar() const { return Screen->Transport(); }
    QString Me() const { return SystemPara.UserInfo.UserName; }

    // Declared first and so destroyed last: the files and the database outlive the members below.
    TWindowTestEnvironment Env;
    TTestAudioSystem System{1};
    // Collects the messages the screen shows in Infos. Tests compare the list exactly, so an
    // unexpected message fails them as surely as a missing one.
    TDialogRecorder Dialogs;
    std::unique_ptr<TFrmTranslateTrain> Screen;
    QString Wav;
};

TEST_F(TranslateTrain, OpensOnTheFirstSentenceWithShuffledTilesAndHiddenLines)
{
    Open();
    EXPECT_EQ(Screen->ShownIndex(), 0);
    EXPECT_EQ(Screen->labChina->text(), QStringLiteral("你好。"));
    // A sentence of one word has only one possible order, so this can be compared without sorting.
    EXPECT_EQ(Words(Screen->ppwSur), QStringList{"Hello."});
    EXPECT_TRUE(Screen->ppwDes->WordItems().isEmpty());
    EXPECT_EQ(Screen->lanSentenceCount->text(), QStringLiteral("总句数：4"));
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(Screen->ppsbCheck->isVisible());
    EXPECT_TRUE(Screen->ppsbDone->isEnabled());
    // One tile on the first sentence: no skipping forwards yet.
    EXPECT_FALSE(Screen->ppsbNext->isEnabled());
    EXPECT_FALSE(Screen->ppsbLast->isEnabled());
    EXPECT_FALSE(Bar()->piboProgress->isEnabled());
    EXPECT_EQ(Bar()->piboProgress->Max(), Screen->Player()->TotalTime());
    EXPECT_FALSE(Screen->Player()->DisEnglish());
    EXPECT_FALSE(Screen->Player()->DisChina());
    // Opening shows sentence 0 but selects none in the player. The selection comes with the first
    // move, as the checks after NextSentence show.
    EXPECT_FALSE(Screen->Player()->ItemSelected(0));

    // One step has to move three things together: the sentence on show, the player's queue index
    // and the player's selection.
    Screen->NextSentence();
    EXPECT_EQ(Screen->ShownIndex(), 1);
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 1);
    EXPECT_TRUE(Screen->Player()->ItemSelected(1));
    QStringList shuffled = Words(Screen->ppwSur);
    // The tiles come in random order, so they are sorted first. QString sorts by character code,
    // which puts the capital of "It" before "is".
    shuffled.sort();
    EXPECT_EQ(shuffled, (QStringList{"It", "is", "today", "warm"}));
    EXPECT_EQ(Screen->TransRec.WordCount, 4);
    // RefWords keeps the sentence's own order while the tiles are shuffled; the answer is compared
    // with it.
    EXPECT_EQ(Screen->RefWords, (QStringList{"It", "is", "warm", "today"}));
    EXPECT_TRUE(Screen->ppsbNext->isEnabled());
    EXPECT_TRUE(Screen->ppsbLast->isEnabled());
}

// Each case starts on a sentence, clicks tiles ("+w" from the source row,
// "-w" back from the answer row), lets the clock run ("tick") or presses
// "完成" ("done"), and ends with the stored rows and the sentence on show.
TEST_F(TranslateTrain, TilesMarksAndScores)
{
    // One scripted run. rows is the complete table expected at the end, so an empty list says that
    // nothing may be stored, and infos is likewise the complete list of messages.
    struct Case {
        const char* name;
        int start;
        QStringList actions;
        QList<TStoredRow> rows;
        int shown;
        QString mark;  // "", "right" or "wrong": the mark after the last action
        QStringList infos;
    };
    // The apostrophe would end an SQL string if the name were pasted into a statement, and the
    // Chinese characters test the encoding. A row that comes back equal shows that both survived.
    const QString me = QStringLiteral("O'Brien 小明");
    // Accuracy is the share of words standing in their right place. "It is today" against "It is
    // warm today" has two of four right, hence 50%, with three moves, and the one tick makes one
    // second. Placing the last word correctly moves on without a message; pressing "完成" moves on
    // with one.
    const QList<Case> cases = {
        {"one word scored at the first click, then the next sentence", 0, {"tick", "tick", "+Hello."},
         {{me, 1, 1, "100%", "Hello.", 2, "lesson"}}, 1, "", {}},
        {"a tile there and back counts two moves", 1, {"+warm", "-warm", "done"},
         {{me, 4, 2, "0%", "It is warm today", 0, "lesson"}}, 2, "", {QStringLiteral("自动进入下一句！")}},
        {"done with no tile placed stores 0%", 1, {"done"}, {{me, 4, 0, "0%", "It is warm today", 0, "lesson"}}, 2,
         "", {QStringLiteral("自动进入下一句！")}},
        {"the mark is right while the order is", 1, {"+It", "+is"}, {}, 1, "right", {}},
        {"the mark turns wrong at the first misplaced tile", 1, {"+It", "+warm"}, {}, 1, "wrong", {}},
        {"taking the wrong tile back makes it right again", 1, {"+It", "+warm", "-warm"}, {}, 1, "right", {}},
        {"an empty answer row hides the mark", 1, {"+is", "-is"}, {}, 1, "", {}},
        {"done scores what stands", 1, {"+It", "+is", "+today", "tick", "done"},
         {{me, 4, 3, "50%", "It is warm today", 1, "lesson"}}, 2, "", {QStringLiteral("自动进入下一句！")}},
        {"the words in order complete the sentence", 1, {"+It", "+is", "+warm", "+today"},
         {{me, 4, 4, "100%", "It is warm today", 0, "lesson"}}, 2, "", {}},
        {"blanks between words make no tile", 2, {"+Spring", "+comes"},
         {{me, 2, 2, "100%", "Spring  comes", 0, "lesson"}}, 3, "", {}},
        {"the last sentence completed stays shown", 3, {"+Good", "+night"},
         {{me, 2, 2, "100%", "Good night", 0, "lesson"}}, 3, "right", {}},
        {"done on the last sentence says all is done", 3, {"done"}, {{me, 2, 0, "0%", "Good night", 0, "lesson"}}, 3,
         "", {QStringLiteral("此音频所含的句子全部完成！")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        // The database lasts for the whole test, so rows of the previous case are removed here.
        // This comes before the skipping below, so a skip that stored a row would show up in the
        // comparison.
        QSqlQuery(DataInterface->Connection()).exec(QStringLiteral("delete from transferrecord"));
        Dialogs.Infos.clear();
        for (int i = 0; i < c.start; ++i)
            Screen->NextSentence();
        ASSERT_EQ(Screen->ShownIndex(), c.start);
        // The first character of a tile action picks the row and the rest is the word: "-warm"
        // clicks "warm" in the answer row. "tick" calls the timer's handler directly, because the
        // timer itself is stopped.
        for (const QString& action : c.actions) {
            if (action == "tick")
                Screen->TimerTimer();
            else if (action == "done")
                Screen->ppsbDone->PerformClick();
            else
                ASSERT_TRUE(ClickWord(action[0] == u'+' ? Screen->ppwSur : Screen->ppwDes, action.mid(1)))
                    << action.toStdString();
        }
        EXPECT_EQ(StoredRows(), c.rows);
        EXPECT_EQ(Screen->ShownIndex(), c.shown);
        EXPECT_EQ(Dialogs.Infos, c.infos);
        // The mark's kind is looked at only while it shows; for a hidden mark the table says
        // nothing about its kind.
        EXPECT_EQ(Screen->ppsbCheck->isVisible(), !c.mark.isEmpty());
        if (!c.mark.isEmpty()) {
            EXPECT_EQ(Screen->ppsbCheck->PiboSpeedButtonType(), c.mark == "right" ? psbtTansRight : psbtTansWrong);
        }
        Screen.reset();
    }
}

// By keys alone: Tab reaches the shuffled tiles and the answer row after
// them; the arrows choose a word, Enter or Space moves it over as a click
// does (a word moved back returns to the source row); the sentence rebuilt
// in order is scored and the next one comes up with its first tile chosen.
TEST_F(TranslateTrain, TheKeysRebuildASentenceTileByTile)
{
    Open();
    Screen->NextSentence();
    ASSERT_EQ(Screen->RefWords, (QStringList{"It", "is", "warm", "today"}));
    // Qt gives keyboard focus only inside the active window. Without this line focusWidget could
    // be null and the Tab presses would lead nowhere.
    QApplication::setActiveWindow(Screen.get());
    Bar()->psbPlay->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    // Looks up the focus widget anew for each key, since the key before may have moved the focus.
    // An ASSERT that fails in here leaves the lambda and not the test.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    };
    // The limit of 20 only keeps a broken tab order from looping for ever; the ASSERT after the
    // loop decides whether the row was reached.
    for (int i = 0; i < 20 && QApplication::focusWidget() != Screen->ppwSur; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Screen->ppwSur);
    // Home, then Right until the word is chosen; then the key.
    const auto move = [&press](TPiboWordOperate* row, const QString& word, Qt::Key key) {
        ASSERT_EQ(QApplication::focusWidget(), row);
        // Home makes the walk independent of the tile chosen before. Ten steps are more than the
        // four tiles need, and the check after the loop catches a word that was never reached.
        press(Qt::Key_Home);
        for (int i = 0; i < 10 && row->WordItems().at(row->KeyIndex()).Word != word; ++i)
            press(Qt::Key_Right);
        ASSERT_EQ(row->WordItems().at(row->KeyIndex()).Word, word);
        press(key);
    };

    // "is" is a wrong first word, since the sentence begins with "It". This gives the red mark,
    // and a tile to send back.
    move(Screen->ppwSur, QStringLiteral("is"), Qt::Key_Return);
    EXPECT_EQ(Words(Screen->ppwDes), QStringList{"is"});
    ASSERT_TRUE(Screen->ppsbCheck->isVisible());
    EXPECT_EQ(Screen->ppsbCheck->PiboSpeedButtonType(), psbtTansWrong);
    press(Qt::Key_Tab);
    move(Screen->ppwDes, QStringLiteral("is"), Qt::Key_Space);
    EXPECT_TRUE(Screen->ppwDes->WordItems().isEmpty());
    EXPECT_EQ(Words(Screen->ppwSur).size(), 4);
    // The empty answer row keeps the focus until Tab moves it; Shift+Tab
    // goes back to the source row.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Each round looks for its word again from the first tile, because the tiles left over stand
    // in shuffled order.
    for (const char* word : {"It", "is", "warm", "today"})
        move(Screen->ppwSur, QString::fromLatin1(word), Qt::Key_Return);

    // Six moves for four words: "is" over, "is" back, then the four in order. The detour costs
    // moves but no accuracy, and the seconds stay 0 because the clock never ticked.
    EXPECT_EQ(StoredRows(), (QList<TStoredRow>{{Me(), 4, 6, "100%", "It is warm today", 0, "lesson"}}));
    ASSERT_EQ(Screen->ShownIndex(), 2);
    // The focus stays in the source row when the sentence changes, so a learner can go on with the
    // next one without pressing Tab again.
    EXPECT_EQ(QApplication::focusWidget(), Screen->ppwSur);
    EXPECT_EQ(Screen->ppwSur->KeyIndex(), 0);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
}

// A skip button that cannot be used on the sentence it led to keeps the
// focus at its place: Space on "跳过进入下一句" up to the last sentence, then
// Space again, goes back nowhere and scores nothing; the same going back to
// the first sentence with "跳过进入上一句".
TEST_F(TranslateTrain, SpaceOnASkipButtonAtTheEndPressesNoOtherButton)
{
    Open();
    QApplication::setActiveWindow(Screen.get());
    Bar()->psbPlay->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    const auto press = [this](Qt::Key key) { PressKey(Screen.get(), key); };
    // Sentence 2 is the last but one, so a single Space on the forward button reaches the end and
    // makes that button unusable.
    Screen->NextSentence();
    Screen->NextSentence();
    ASSERT_EQ(Screen->ShownIndex(), 2);
    for (int i = 0; i < 30 && QApplication::focusWidget() != Screen->ppsbNext; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Screen->ppsbNext);
    press(Qt::Key_Space);
    EXPECT_EQ(Screen->ShownIndex(), 3);
    EXPECT_FALSE(Screen->ppsbNext->isEnabled());
    // This is the press that matters. Had the focus slipped to a neighbouring button when this one
    // was disabled, Space would press that one and either change the sentence or store a score.
    press(Qt::Key_Space);
    EXPECT_EQ(Screen->ShownIndex(), 3);

    // Two steps back from 3 give 1, which mirrors the first half: one more step reaches the end on
    // this side.
    Screen->PreviousSentence();
    Screen->PreviousSentence();
    ASSERT_EQ(Screen->ShownIndex(), 1);
    for (int i = 0; i < 30 && QApplication::focusWidget() != Screen->ppsbLast; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Screen->ppsbLast);
    press(Qt::Key_Space);
    EXPECT_EQ(Screen->ShownIndex(), 0);
    EXPECT_FALSE(Screen->ppsbLast->isEnabled());
    press(Qt::Key_Space);
    EXPECT_EQ(Screen->ShownIndex(), 0);
    // Covers both halves: neither a skip nor a Space without effect may store a row or show a
    // message.
    EXPECT_TRUE(StoredRows().isEmpty());
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
}

// The mark beside the answer (✗ while a word is wrong, ✓ while the words
// so far are right) only shows how the answer stands: Space does not press
// it, so Tab goes round the screen without stopping at it. Keys are sent to
// the window, as the keyboard sends them.
TEST_F(TranslateTrain, TheMarkTakesNoTabStop)
{
    Open();
    Screen->NextSentence();
    ASSERT_EQ(Screen->RefWords, (QStringList{"It", "is", "warm", "today"}));
    QApplication::setActiveWindow(Screen.get());
    ProcessEvents();
    // The window handle exists only once the widget has been shown, so it is taken after Open.
    QWindow* window = Screen->windowHandle();
    const auto press = [window](Qt::Key key) { QTest::keyClick(window, key); };
    // Places word from the source row, which has the focus.
    const auto place = [&](const QString& word) {
        // The focus is set directly, because the Tab walk of the previous round ends on whatever
        // widget it started from.
        Screen->ppwSur->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Home);
        for (int i = 0; i < 10 && Screen->ppwSur->WordItems().at(Screen->ppwSur->KeyIndex()).Word != word; ++i)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
    };
    // Both kinds of mark are tried, since each is a different state of the same button: "is" is
    // wrong as a first word and "It" is right.
    const struct {
        const char* Word;
        TPiboSpeedButtonType Mark;
    } cases[] = {{"is", psbtTansWrong}, {"It", psbtTansRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        // Loading the sentence again empties the answer row, so each round begins with no tile
        // placed.
        Screen->LoadSentence(1);
        place(QString::fromLatin1(c.Word));
        ASSERT_EQ(Words(Screen->ppwDes), QStringList{QString::fromLatin1(c.Word)});
        ASSERT_TRUE(Screen->ppsbCheck->isVisible());
        ASSERT_EQ(Screen->ppsbCheck->PiboSpeedButtonType(), c.Mark);
        // Tab is pressed from here until the focus comes back to this widget, which makes stops
        // one full round of the screen.
        QWidget* start = QApplication::focusWidget();
        ASSERT_NE(start, nullptr);
        QList<QWidget*> stops;
        for (int i = 0; i < 60; ++i) {
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            stops << QApplication::focusWidget();
        }
        // The loop also ends after 60 presses. If the focus were not back by then, the list would
        // be incomplete and the missing mark would prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), start) << "Tab does not come round";
        // The answer row has to be among the stops. This shows that the round passed through the
        // training part, so the mark's absence from the list means something.
        EXPECT_TRUE(stops.contains(Screen->ppwDes));
        EXPECT_FALSE(stops.contains(Screen->ppsbCheck));
    }
}

TEST_F(TranslateTrain, TheCompletedLastSentenceKeepsItsTilesAndDoneIsOffUntilGoingBack)
{
    Open();
    // Three steps from sentence 0 reach index 3, the last of the four.
    for (int i = 0; i < 3; ++i)
        Screen->NextSentence();
    ASSERT_TRUE(ClickWord(Screen->ppwSur, "Good"));
    ASSERT_TRUE(ClickWord(Screen->ppwSur, "night"));
    EXPECT_EQ(Words(Screen->ppwDes), (QStringList{"Good", "night"}));
    EXPECT_FALSE(Screen->ppsbNext->isEnabled());

    // Skipping forwards on the last sentence changes nothing but the buttons.
    const QString china = Screen->labChina->text();
    Screen->ppsbNext->PerformClick();
    EXPECT_EQ(Screen->ShownIndex(), 3);
    EXPECT_EQ(Screen->labChina->text(), china);
    EXPECT_EQ(Words(Screen->ppwDes), (QStringList{"Good", "night"}));
    // The one row comes from completing the sentence; the skip added none.
    EXPECT_EQ(StoredRows().size(), 1);

    // The sentence is already complete and there is none to move on to, so "完成" switches itself
    // off. Going back below switches it on again.
    Screen->ppsbDone->PerformClick();
    EXPECT_FALSE(Screen->ppsbDone->isEnabled());
    Screen->ppsbLast->PerformClick();
    EXPECT_EQ(Screen->ShownIndex(), 2);
    EXPECT_TRUE(Screen->ppsbDone->isEnabled());
    EXPECT_TRUE(Screen->ppsbNext->isEnabled());
    EXPECT_TRUE(Screen->ppsbLast->isEnabled());
    EXPECT_TRUE(Screen->ppwDes->WordItems().isEmpty());
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("00:00:00"));
}

TEST_F(TranslateTrain, TheClockCountsSecondsOfEachSentence)
{
    Open();
    // The time is put straight into the label, and the next tick counts on from it. One second
    // before the hour tests the carry through both seconds and minutes.
    Screen->labTime->setText(QStringLiteral("00:59:59"));
    Screen->TimerTimer();
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("01:00:00"));
    Screen->TimerTimer();
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("01:00:01"));
    Screen->ppsbDone->PerformClick();
    ASSERT_EQ(StoredRows().size(), 1);
    // 00:59:59 is 3599 seconds and two ticks make 3601. The stored cost therefore agrees with the
    // clock on show, hours included.
    EXPECT_EQ(StoredRows().at(0).CostTime, 3601);
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("00:00:00"));
}

TEST_F(TranslateTrain, ALineWithoutWordsScoresNothingAndDoneMovesOn)
{
    Open({{QStringLiteral("Good morning"), QStringLiteral("早上好")},
          {QStringLiteral(". . ."), QStringLiteral("省略")},
          {QStringLiteral("Bye"), QStringLiteral("再见")}});
    // Words here are what the blanks separate: even ". . ." is three of them;
    // a line that is blank throughout is the one without words.
    Screen->RefWords.clear();
    // With no reference words a percentage would divide by zero, and the stored result has to be
    // "0%". The call stores a row but stays on the sentence, which is why the test moves on itself
    // below.
    Screen->ScoreSentence();
    ASSERT_EQ(StoredRows().size(), 1);
    EXPECT_EQ(StoredRows().at(0).Accuracy, QStringLiteral("0%"));

    // Removes the row of the direct call, so the count of one below belongs to "完成" alone.
    QSqlQuery(DataInterface->Connection()).exec(QStringLiteral("delete from transferrecord"));
    Screen->NextSentence();
    Screen->RefWords.clear();
    Screen->ppsbDone->PerformClick();
    EXPECT_EQ(StoredRows().size(), 1);
    EXPECT_EQ(StoredRows().at(0).Accuracy, QStringLiteral("0%"));
    EXPECT_EQ(Screen->ShownIndex(), 2);
}

// A lesson whose English line is empty or blank throughout, as the file
// holds it: the sentence shows no tile, "完成" stores "0%" for no word and
// moves on to the next sentence.
TEST_F(TranslateTrain, ABlankEnglishLineOfTheLessonScoresZeroAndDoneMovesOn)
{
    const QString me = QStringLiteral("O'Brien 小明");
    struct Case {
        const char* name;
        QString english;
        int at;  // the sentence that has it
    };
    const Case cases[] = {
        {"an empty line opened on", QString(), 0},
        {"a line of blanks skipped to", QStringLiteral("   "), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QString>> lines = {{QStringLiteral("Good morning"), QStringLiteral("早上好")},
                                                {QStringLiteral("Bye"), QStringLiteral("再见")}};
        // The blank line goes in at index 0 or 1 of two ordinary sentences, so another always
        // follows and "完成" has somewhere to go.
        lines.insert(c.at, {c.english, QStringLiteral("空白")});
        Open(lines);
        QSqlQuery(DataInterface->Connection()).exec(QStringLiteral("delete from transferrecord"));
        Dialogs.Infos.clear();
        for (int i = 0; i < c.at; ++i)
            Screen->NextSentence();
        ASSERT_EQ(Screen->ShownIndex(), c.at);
        // With no English to recognise it by, the Chinese line shows that the right sentence is
        // up.
        ASSERT_EQ(Screen->labChina->text(), QStringLiteral("空白"));
        EXPECT_TRUE(Screen->ppwSur->WordItems().isEmpty());
        EXPECT_TRUE(Screen->RefWords.isEmpty());

        Screen->ppsbDone->PerformClick();
        // Zero words and zero moves, but the sentence is stored as the file holds it: the three
        // blanks are not trimmed away.
        EXPECT_EQ(StoredRows(), (QList<TStoredRow>{{me, 0, 0, "0%", c.english, 0, "lesson"}}));
        EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("自动进入下一句！")});
        EXPECT_EQ(Screen->ShownIndex(), c.at + 1);
        EXPECT_EQ(Screen->labChina->text(), lines.at(c.at + 1).second);
        Screen.reset();
    }
}

// The hot keys are handed to the screen's handler directly, so this tests what each one does and
// not how the key press arrives.
TEST_F(TranslateTrain, HotKeysAltZForwardsAltXBackF9Again)
{
    Open();
    Screen->HandleHotKey(SystemPara.HotKeyAltZ);
    Screen->HandleHotKey(SystemPara.HotKeyAltZ);
    EXPECT_EQ(Screen->ShownIndex(), 2);
    Screen->HandleHotKey(SystemPara.HotKeyAltX);
    EXPECT_EQ(Screen->ShownIndex(), 1);
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 1);
    // No wrapping round: the ends stay put.
    Screen->HandleHotKey(SystemPara.HotKeyAltX);
    Screen->HandleHotKey(SystemPara.HotKeyAltX);
    EXPECT_EQ(Screen->ShownIndex(), 0);
    // Five steps from sentence 0 in a lesson of four: the index goes 1, 2, 3 and then stays at 3.
    for (int i = 0; i < 5; ++i)
        Screen->HandleHotKey(SystemPara.HotKeyAltZ);
    EXPECT_EQ(Screen->ShownIndex(), 3);
    // F5 and F7 have no effect on this screen: the sentence stays and no sound starts.
    Screen->HandleHotKey(SystemPara.HotKeyF5);
    Screen->HandleHotKey(SystemPara.HotKeyF7);
    EXPECT_EQ(Screen->ShownIndex(), 3);
    EXPECT_FALSE(DeviceStarted(Screen->Player()));
    // F8 plays the sentence on show, and pauses it.
    Screen->HandleHotKey(SystemPara.HotKeyF8);
    EXPECT_TRUE(Screen->Player()->IsPlaying());
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 3);
    // SystemPara.IsPlaying is shared by the whole program and has to follow the player. It is
    // false while paused as well as when stopped.
    EXPECT_TRUE(SystemPara.IsPlaying);
    Screen->HandleHotKey(SystemPara.HotKeyF8);
    EXPECT_TRUE(Screen->Player()->IsPaused());
    EXPECT_FALSE(SystemPara.IsPlaying);
    EXPECT_TRUE(StoredRows().isEmpty());
    // Freed while it plays, the screen leaves nothing playing behind.
    Screen->HandleHotKey(SystemPara.HotKeyF8);
    EXPECT_TRUE(SystemPara.IsPlaying);
    // The flag outlives the screen, so a screen freed in the middle of playing has to clear it on
    // its way out.
    Screen.reset();
    EXPECT_FALSE(SystemPara.IsPlaying);
}

TEST_F(TranslateTrain, PlayTakesTheFirstSentenceWhileNoneIsSelectedAndStopRewinds)
{
    Open();
    // The sound moves only as this clock is run, so the test decides when a sentence ends.
    TAudioClock clock(System, Screen->Player());
    Bar()->psbPlay->PerformClick();
    EXPECT_TRUE(Screen->Player()->IsPlaying());
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 0);
    EXPECT_TRUE(Bar()->psbPlay->isHidden());
    EXPECT_TRUE(Bar()->psbStop->isEnabled());
    // The sentence has to stop by itself at its end, well before the limit of 3000, and the play
    // button comes back.
    clock.RunToStop(3000);
    EXPECT_FALSE(DeviceStarted(Screen->Player()));
    EXPECT_FALSE(Bar()->psbPlay->isHidden());

    Screen->NextSentence();
    Screen->NextSentence();
    Bar()->psbPlay->PerformClick();
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 2);
    EXPECT_TRUE(Screen->Player()->IsPlaying());
    Bar()->psbStop->PerformClick();
    EXPECT_FALSE(DeviceStarted(Screen->Player()));
    // Stop sets the player's queue back to 0 while the screen stays on sentence 2, so the two
    // indexes differ from here on.
    EXPECT_EQ(Screen->Player()->PlayQueueIndex(), 0);
    // The sentence on show stays the learner's.
    EXPECT_EQ(Screen->ShownIndex(), 2);
    // Goes to 3 and not to 1: the step is counted from the sentence on show and not from the
    // rewound queue index.
    Screen->NextSentence();
    EXPECT_EQ(Screen->ShownIndex(), 3);
    // Moving between sentences stops the sound at the new sentence's start.
    Bar()->psbPlay->PerformClick();
    EXPECT_TRUE(Screen->Player()->IsPlaying());
    Screen->PreviousSentence();
    EXPECT_FALSE(DeviceStarted(Screen->Player()));
    EXPECT_FALSE(SystemPara.IsPlaying);
}

TEST_F(TranslateTrain, ReloadingStartsOverOnTheFirstSentence)
{
    Open();
    Screen->NextSentence();
    // A placed tile and a second on the clock give the reload something to clear. Without them the
    // checks below would pass on an untouched screen.
    ASSERT_TRUE(ClickWord(Screen->ppwSur, "It"));
    Screen->TimerTimer();

    Screen->ReloadSubtitle();
    EXPECT_EQ(Screen->ShownIndex(), 0);
    EXPECT_EQ(Words(Screen->ppwSur), QStringList{"Hello."});
    EXPECT_TRUE(Screen->ppwDes->WordItems().isEmpty());
    EXPECT_EQ(Screen->labTime->text(), QStringLiteral("00:00:00"));
    // Sentence 0 is "Hello." with one tile, so skipping forwards is off again. The other lesson
    // below starts with two words and has it on.
    EXPECT_FALSE(Screen->ppsbNext->isEnabled());
    EXPECT_FALSE(Screen->ppsbLast->isEnabled());

    const QString other = Env.File(QStringLiteral("media/other.wav"));
    WriteLesson(other, {{QStringLiteral("One two"), QStringLiteral("一二")}, {QStringLiteral("Three"), QStringLiteral("三")}});
    // The new path has to be set before ReloadFile, which then takes the sentences and the lesson
    // name from it.
    Screen->SetMediaFile(other);
    Screen->ReloadFile();
    EXPECT_EQ(Screen->lanSentenceCount->text(), QStringLiteral("总句数：2"));
    EXPECT_EQ(Screen->labChina->text(), QStringLiteral("一二"));
    EXPECT_TRUE(Screen->ppsbNext->isEnabled());
    EXPECT_EQ(Screen->TransRec.KeJianName, QStringLiteral("other"));
    // The subtitle switches flip again with every file.
    EXPECT_TRUE(Screen->Player()->DisEnglish());
    EXPECT_TRUE(Screen->Player()->DisChina());
    // The answer begun before the reload is dropped and not scored.
    EXPECT_TRUE(StoredRows().isEmpty());
}

TEST_F(TranslateTrain, AddingTheSentenceStoresItWithItsClip)
{
    Open();
    Screen->NextSentence();
    Screen->ppsbAdd->PerformClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("加入句库成功！")});
    // The clip is cut into a temporary file and read into the database from there, so the file
    // must be gone once the sentence is stored.
    EXPECT_FALSE(QFile::exists(TFrmTranslateTrain::AddClipPath()));
    QSqlQuery query(DataInterface->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("select name, filename, english, china, length(mp3file) from sentencelist")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), Me());
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("lesson.wav"));
    EXPECT_EQ(query.value(2).toString(), QStringLiteral("It is warm today"));
    EXPECT_EQ(query.value(3).toString(), QStringLiteral("今天很暖和"));
    // The clip's bytes are in the row itself, so the entry does not depend on the temporary file.
    EXPECT_GT(query.value(4).toInt(), 0);
    EXPECT_FALSE(query.next());

    // Without a database the insert fails, and the clip still goes.
    Dialogs.Infos.clear();
    // Closing the connection is the simplest way to make the insert fail while all steps before it
    // still work.
    DataInterface->Close();
    Screen->ppsbAdd->PerformClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("加入句库失败！")});
    EXPECT_FALSE(QFile::exists(TFrmTranslateTrain::AddClipPath()));
}

namespace {

// A sentence of exactly chars characters: words of a short text over and
// over (the last one cut to fit).
QString LongSentence(int chars)
{
    // Words such as "the" come up several times even within one pass, so the tiles include many
    // with the same text.
    const QStringList words = QStringLiteral("Spring brings the warm rain, and the green leaves grow on every tree "
                                             "along the quiet river where children play after school")
                                  .split(u' ');
    QString text;
    for (int i = 0; text.size() < chars; ++i)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(i % words.size());
    // The cut may fall just behind a blank, and trimmed then makes the text one shorter: 7
    // characters give "Spring ", which becomes the 6 of "Spring". A caller that needs the exact
    // length has to check it.
    text.truncate(chars);
    return text.trimmed();
}

// A wheel turn of notches (negative: down) over widget at pos, as the mouse
// gives it: to the widget under the pointer, passed on to its parents.
void Wheel(QWidget* widget, QPoint pos, int notches)
{
    // Qt counts a wheel turn in eighths of a degree, and one notch of 15 degrees is 120. One notch
    // down is therefore -120.
    QWheelEvent event(QPointF(pos), widget->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // QApplication's delivery passes a wheel event that a widget ignores on to its parent, which
    // is how a turn over a child can scroll the area around it.
    QApplication::sendEvent(widget, &event);
    ProcessEvents();
}

// The columns of an image where the box's text is inked (blue, yellow or
// green), as first and last; -1 when there is none.
QPair<int, int> InkedColumns(const QImage& image)
{
    // Both stay -1 on an image without ink. The caller wants first to be above 0, so an empty
    // picture fails there too.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The three channels are added, so pure blue counts with 255 while a dark grey of 40
            // each gives 120 and does not.
            if (c.red() + c.green() + c.blue() > 150) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

}  // namespace

// A sentence of 1,768 characters: the subtitle box wraps it and, scrolled
// with the wheel, shows every one of its lines, none cut at the box's
// sides; every tile is clicked where it is drawn, the tile rows scrolled
// with the wheel as a learner scrolls them, and the sentence is rebuilt and
// scored.
TEST_F(TranslateTrain, AVeryLongSentenceShowsWholeAndIsRebuiltTileByTile)
{
    const QString english = LongSentence(1768);
    // LongSentence can come out one short after trimming, so the length is confirmed before
    // anything is built on it.
    ASSERT_EQ(english.size(), 1768);
    QString china;
    // The phrase has ten characters, so sixty of them make the 600. It contains no blank, so the
    // box has to wrap it between characters.
    while (china.size() < 600)
        china += QStringLiteral("春天带来温暖的雨水，");
    Open({{english, china}, {QStringLiteral("Good night"), QStringLiteral("晚安")}});
    ASSERT_EQ(Screen->ShownIndex(), 0);
    ASSERT_EQ(Screen->labChina->text(), china);

    // The box: both lines shown by their buttons.
    for (QWidget* button : {static_cast<QWidget*>(Bar()->ppsbEnglish), static_cast<QWidget*>(Bar()->ppsbChina)})
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    TPiboAudioPlay* player = Screen->Player();
    ASSERT_TRUE(player->DisEnglish() && player->DisChina());
    QWidget* box = player->SubtitleBox();
    EXPECT_EQ(box->height(), player->height());
    const QStringList englishLines = player->BoxPainter().WrappedEnglish();
    const QStringList chinaLines = player->BoxPainter().WrappedChina();
    ASSERT_GT(englishLines.size(), 5);
    // Joining the wrapped lines with blanks gives back the sentence, so wrapping lost and doubled
    // no word. The Chinese lines are joined with nothing between them, as they have no blanks.
    EXPECT_EQ(englishLines.join(u' '), english);
    EXPECT_EQ(chinaLines.join(QString()), china);
    // Sets, because a line stays in view over several turns. Their size reaches the number of
    // lines only when each line has been drawn at least once.
    std::set<int> englishDrawn, chinaDrawn;
    for (int turn = 0; turn < 100; ++turn) {
        // The picture is taken first because grab makes the box paint, and the painter's lists of
        // drawn lines are read after that.
        const QImage shot = box->grab().toImage();
        for (int i : player->BoxPainter().DrawnEnglishLines())
            englishDrawn.insert(i);
        for (int i : player->BoxPainter().DrawnChinaLines())
            chinaDrawn.insert(i);
        const QPair<int, int> inked = InkedColumns(shot);
        // The outermost column on each side has to be free of ink. Text reaching it would mean
        // that a line is cut off there.
        EXPECT_GT(inked.first, 0) << turn;
        EXPECT_LT(inked.second, shot.width() - 1) << turn;
        const int before = player->BoxScroll();
        Wheel(box, box->rect().center(), -1);
        // A turn that no longer moves the box means that the bottom is reached. The limit of 100
        // turns is only a stop for a box that never gets there.
        if (player->BoxScroll() == before)
            break;
    }
    EXPECT_EQ(englishDrawn.size(), std::size_t(englishLines.size()));
    EXPECT_EQ(chinaDrawn.size(), std::size_t(chinaLines.size()));

    // The tiles, in the sentence's order, each where it is drawn.
    const QStringList words = Screen->RefWords;
    // The list is a copy. It has to be, because completing the sentence loads the next one and
    // replaces RefWords.
    ASSERT_EQ(words.join(u' '), english);
    QWidget* viewport = Screen->sbxWords->viewport();
    for (int n = 0; n < words.size(); ++n) {
        SCOPED_TRACE(n);
        int tile = -1;
        // Takes the first visible tile with the word's text. For a repeated word such as "the" any
        // of its tiles will do, since the answer is judged by text.
        for (int i = 0; i < Screen->ppwSur->WordItems().size() && tile < 0; ++i)
            if (Screen->ppwSur->WordItems().at(i).Visible && Screen->ppwSur->WordItems().at(i).Word == words.at(n))
                tile = i;
        ASSERT_GE(tile, 0);
        const auto centre = [&] {
            const TRect& r = Screen->ppwSur->WordItems().at(tile).Rect;
            return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        };
        // Scrolled until the tile is inside the area that shows.
        for (int turn = 0; turn < 200; ++turn) {
            // Mapped again on each turn, because scrolling shifts the tile row inside the viewport
            // while the tile's place in the row stays the same.
            const QPoint at = Screen->ppwSur->mapTo(viewport, centre());
            if (viewport->rect().adjusted(0, 2, 0, -2).contains(at))
                break;
            // A tile above the visible area has a negative y and needs the wheel turned up;
            // otherwise it is turned down.
            Wheel(viewport, viewport->rect().center(), at.y() < 0 ? 1 : -1);
        }
        const QPoint inScreen = Screen->ppwSur->mapTo(Screen.get(), centre());
        // The events below go straight to the tile row and would reach it even if something
        // covered it. This check shows that a real click at that point would land on the row too.
        ASSERT_EQ(Screen->childAt(inScreen), Screen->ppwSur);
        SendMouse(Screen->ppwSur, QEvent::MouseMove, centre());
        SendMouse(Screen->ppwSur, QEvent::MouseButtonPress, centre());
        SendMouse(Screen->ppwSur, QEvent::MouseButtonRelease, centre());
        ProcessEvents();
        // The last tile completes the sentence and the next one loads at once, so there is no
        // answer row left to look at.
        if (n + 1 < words.size()) {
            ASSERT_EQ(Screen->ppwDes->WordItems().size(), n + 1);
            // The tile placed shows in the answer row.
            const TRect& placed = Screen->ppwDes->WordItems().last().Rect;
            // The point lies just inside the tile's lower edge, so the answer area must have
            // scrolled far enough to show the tile down to its bottom, not only its top.
            const QPoint last = Screen->ppwDes->mapTo(Screen->sbxDes->viewport(),
                                                      QPoint((placed.Left + placed.Right) / 2, placed.Bottom - 2));
            EXPECT_TRUE(Screen->sbxDes->viewport()->rect().contains(last));
        }
    }
    EXPECT_EQ(Screen->ShownIndex(), 1);
    const QList<TStoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).Sentence, english);
    EXPECT_EQ(rows.at(0).Accuracy, QStringLiteral("100%"));
    EXPECT_EQ(rows.at(0).WordCount, words.size());
    // As many moves as words: each tile was clicked once and none had to go back.
    EXPECT_EQ(rows.at(0).MoveCount, words.size());
}

TEST_F(TranslateTrain, TheSampleLessonRebuiltShowsOnTheRecordsPage)
{
    QString wav;
    // The lesson comes from a package and wav receives the path of its sound. Open is not used
    // here because it writes a lesson of its own.
    ASSERT_TRUE(OpenPackage(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), wav));
    Screen = std::make_unique<TFrmTranslateTrain>();
    Screen->Timer->stop();
    Screen->SetMediaFile(wav);
    Screen->resize(900, 600);
    Screen->show();
    ProcessEvents();
    ASSERT_EQ(Screen->SentenceCount(), 5);
    for (int s = 0; s < 2; ++s) {
        // A copy, since the click on the last word replaces RefWords while the loop below is still
        // walking the words.
        const QStringList words = Screen->RefWords;
        ASSERT_FALSE(words.isEmpty());
        for (const QString& word : words)
            ASSERT_TRUE(ClickWord(Screen->ppwSur, word)) << word.toStdString();
        EXPECT_EQ(Screen->ShownIndex(), s + 1);
    }
    const QList<TStoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).Sentence, QStringLiteral("Good morning, everyone, and welcome to our English class."));
    EXPECT_EQ(rows.at(0).Accuracy, QStringLiteral("100%"));
    EXPECT_EQ(rows.at(0).KeJianName, QFileInfo(wav).completeBaseName());
    Screen.reset();

    TFrmStudyRecord records;
    records.show();
    // The rows come from reader threads once the window shows.
    ASSERT_TRUE(RunEventsUntil([&records] { return !records.Loading(); }));
    records.psbTransfer->PerformClick();
    ASSERT_EQ(records.TransferGrid->RowCount(), 2);
    // Column 5 is the sentence. The two are sorted because the test does not rely on the order in
    // which the page lists them.
    QStringList sentences{records.TransferGrid->GetCells(5, 0), records.TransferGrid->GetCells(5, 1)};
    sentences.sort();
    EXPECT_EQ(sentences.at(0), rows.at(0).Sentence);
    // Both sentences were completed, so the accuracy in row 0 is 100% whichever of them stands
    // there.
    EXPECT_EQ(records.TransferGrid->GetCells(4, 0), QStringLiteral("100%"));
}

TEST_F(TranslateTrain, TheVideoScreenTrainsOnCuesAndAddsWithoutAClip)
{
    const QString video = Env.File(QStringLiteral("media/clip.avi"));
    // No lesson is written in this test, so the media folder has to be made before the video can
    // be copied into it.
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("media"))));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), video));
    QFile srt(Env.File(QStringLiteral("media/clip.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    // Each cue holds the English line and then the Chinese one, and the two follow each other
    // without a gap, at 0 to 1 and 1 to 2 seconds.
    srt.write(StringToAnsi(QStringLiteral("1\r\n00:00:00,000 --> 00:00:01,000\r\nSee you\r\n再见\r\n\r\n"
                                          "2\r\n00:00:01,000 --> 00:00:02,000\r\nThanks\r\n谢谢\r\n\r\n")));
    // Closed here so that the text is on disk before the screen reads it.
    srt.close();
    // A local pointer, because the fixture's Screen holds the other screen type. It is reset at
    // the end of the test, before TearDown takes the sound system away.
    auto screen = std::make_unique<TFrmVTranslateTrain>();
    screen->Timer->stop();
    screen->SetMediaFile(video);
    screen->resize(900, 600);
    screen->show();
    ProcessEvents();
    ASSERT_EQ(screen->SentenceCount(), 2);
    EXPECT_EQ(screen->labChina->text(), QStringLiteral("再见"));
    // On here although this is the first sentence: "See you" has two tiles, unlike "Hello." in the
    // sound lesson.
    EXPECT_TRUE(screen->ppsbNext->isEnabled());
    ASSERT_TRUE(ClickWord(screen->ppwSur, "See"));
    ASSERT_TRUE(ClickWord(screen->ppwSur, "you"));
    EXPECT_EQ(screen->ShownIndex(), 1);
    EXPECT_EQ(screen->Player()->PlayQueueIndex(), 1);
    EXPECT_EQ(StoredRows(), (QList<TStoredRow>{{Me(), 2, 2, "100%", "See you", 0, "clip"}}));
    // Alt+Z forwards, Alt+X back, here too.
    screen->HandleHotKey(SystemPara.HotKeyAltX);
    EXPECT_EQ(screen->ShownIndex(), 0);
    screen->HandleHotKey(SystemPara.HotKeyAltZ);
    EXPECT_EQ(screen->ShownIndex(), 1);

    screen->ppsbAdd->PerformClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("加入句库成功！")});
    QSqlQuery query(DataInterface->Connection());
    // length gives null for a null clip and 0 for an empty one. ifnull turns both into 0, so the
    // comparison is true either way.
    ASSERT_TRUE(query.exec(QStringLiteral("select english, filename, ifnull(length(mp3file), 0) = 0 from sentencelist")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("Thanks"));
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("clip.avi"));
    EXPECT_TRUE(query.value(2).toBool());
    screen.reset();
    ProcessEvents();
}

// Right after a video lesson opens no sentence is selected; the first F8 and
// the first click on the play button both play sentence 0, and the video
// stops where sentence 1 begins.
TEST_F(TranslateTrain, TheVideoScreenPlaysTheFirstSentenceOnTheFirstF8OrClick)
{
    System.SetAdvanceOnPosition(5);  // the video's own polls run the clock
    const QString video = Env.File(QStringLiteral("media/rgb.avi"));
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("media"))));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), video));
    // Three cues, so there is more video after sentence 0. A player that failed to stop would run
    // on into it and be noticed.
    Env.Write(QStringLiteral("media/rgb.srt"),
              QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\nRed light\r\n红\r\n\r\n"
                         "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen light\r\n绿\r\n\r\n"
                         "3\r\n00:00:02,000 --> 00:00:03,000\r\nBlue light\r\n蓝\r\n\r\n"));
    enum TStart { ByF8, ByClick };
    for (TStart start : {ByF8, ByClick}) {
        SCOPED_TRACE(start == ByF8 ? "F8" : "click");
        // The hot keys are registered for a host window that passes them to its Screen. Each round
        // makes a new host and screen, so both ways of starting begin with nothing selected.
        THotKeyHost host;
        host.resize(900, 600);
        auto* screen = new TFrmVTranslateTrain(&host);
        host.Screen = screen;
        RegisterHotKeys(&host);
        screen->Timer->stop();
        screen->SetMediaFile(video);
        screen->setGeometry(host.rect());
        host.show();
        screen->show();
        ProcessEvents();
        TPiboVideoClass* player = screen->Player();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->Count(), 3);
        ASSERT_EQ(player->NextSelected(0), -1) << "nothing is selected after opening";
        ASSERT_EQ(player->VideoPlayState(), vpsStop);

        QList<TVideoPlayState> states;
        // The screen's own handler is kept and called from the wrapper. Replacing it outright
        // would record the states but leave the play and pause buttons as they were.
        const auto refresh = player->OnVideoStateChange;
        player->OnVideoStateChange = [&states, player, refresh](QObject* sender) {
            states.append(player->VideoPlayState());
            refresh(sender);
        };
        if (start == ByF8) {
            // The key goes to the tile row, so it also shows that F8 works while the focus is
            // among the tiles.
            QTest::keyClick(screen->ppwSur, Qt::Key_F8);
        } else {
            TPiboSpeedButton* play = screen->Transport()->psbPlay;
            // A mouse click is sent to the button's centre, which tests something only if the
            // button is on screen and has a size.
            ASSERT_TRUE(play->isVisible());
            ASSERT_FALSE(play->size().isEmpty());
            QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
        }
        ASSERT_TRUE(VideoFixtures::WaitFor([&] { return !states.isEmpty(); }));
        EXPECT_EQ(states.first(), vpsPlay);
        EXPECT_EQ(player->PlayQueueIndex(), 0);
        EXPECT_TRUE(player->VideoLrcItems().at(0).Selected);
        EXPECT_TRUE(screen->Transport()->psbPlay->isHidden()) << "the pause button shows while playing";
        // The first sentence plays to its end, and no further.
        ASSERT_TRUE(VideoFixtures::WaitFor([&] { return player->VideoPlayState() == vpsStop; }));
        // Exactly one start and one stop. A pause or a second start in between would appear as an
        // extra entry.
        EXPECT_EQ(states, (QList<TVideoPlayState>{vpsPlay, vpsStop}));
        EXPECT_EQ(player->PlayQueueIndex(), 0);
        // Sentence 0 ends at 1000 ms and sentence 1 at 2000 ms. The video may stop a little late
        // because it notices the end by polling, but not a whole sentence late.
        EXPECT_GE(player->PlayTime(), 1000);
        EXPECT_LT(player->PlayTime(), 2000);
        EXPECT_EQ(screen->ShownIndex(), 0);
        EXPECT_FALSE(screen->Transport()->psbPlay->isHidden());
        EXPECT_TRUE(Dialogs.Infos.isEmpty());
        UnregisterHotKeys(&host);
        // The wrapper refers to the local list states, so the screen's own handler goes back
        // before the list goes out of scope.
        player->OnVideoStateChange = refresh;
        // The host must not keep a pointer to a screen about to be deleted. The screen is deleted
        // by hand here; otherwise its parent, the host, would do it at the end of the round, after
        // states is gone.
        host.Screen = nullptr;
        delete screen;
        ProcessEvents();
    }
}

}  // namespace
