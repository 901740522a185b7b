// The dictation screens driven as the learner drives them: clicks where the
// controls are drawn, keys through the keyboard. "完成提交" on every screen,
// saving from the check dialogs into the study records, the "校对" column,
// the answer editor, importing answers, the hot keys and Tab. Also the
// skinned select and loop boxes of the browse and speak screens, which sit
// in a bar laid out the same way.

#include "ScreensTestSupport.h"

#include "HotKeys.h"
#include "ScaleSupport.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UDictationEditor.h"
#include "UDictationFiles.h"
#include "UFrmBrowseRecite.h"
#include "UFrmFreeCheck.h"
#include "UFrmFreeSentence.h"
#include "UFrmSingleCheck.h"
#include "UFrmSingleSentence.h"
#include "UFrmStudyRecord.h"
#include "UFrmStudySpeak.h"
#include "UFrmVFreeSentence.h"
#include "UFrmVSingleSentence.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "USentenceScreen.h"
#include "UStudyTransport.h"
#include "VideoFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QInputMethodEvent>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace dictation_use {

// Where w is drawn: visible, not empty, inside its window and not covered
// there by another control. Empty when all holds, else what does not.
QString WhereDrawn(const QWidget* w)
{
    if (!w->isVisible())
        return QStringLiteral("hidden");
    if (w->width() <= 0 || w->height() <= 0)
        return QStringLiteral("empty");
    const QWidget* window = w->window();
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(inWindow))
        return QStringLiteral("outside its window");
    const QWidget* top = window->childAt(inWindow.center());
    if (top != w && !w->isAncestorOf(top))
        return QStringLiteral("covered by ") + (top ? top->objectName() : QStringLiteral("nothing"));
    return QString();
}

// A left click at the centre of w, once w is seen to be drawn there. The
// click goes to the control the pointer is over: w or a child covering it.
void ClickCentre(QWidget* w)
{
    ASSERT_EQ(WhereDrawn(w), QString()) << w->objectName().toStdString();
    const QPoint centre = w->rect().center();
    QWidget* target = w->childAt(centre) ? w->childAt(centre) : w;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w, centre));
}

// A left click into a grid cell, where the cell is drawn.
void ClickCell(TPiboStringGrid* grid, int col, int row)
{
    ASSERT_EQ(WhereDrawn(grid), QString());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(col, row).center());
}

int RecordCount()
{
    QSqlQuery query(DataInterface->Connection());
    EXPECT_TRUE(query.exec(QStringLiteral("select count(*) from singledictaterecord")));
    return query.next() ? query.value(0).toInt() : -1;
}

// Runs the next queued step on each check dialog that shows; the step drives
// the dialog (its buttons are clicked where they are drawn).
class TCheckDialogSteps : public QObject {
public:
    TCheckDialogSteps() { qApp->installEventFilter(this); }
    ~TCheckDialogSteps() override { qApp->removeEventFilter(this); }
    QList<std::function<void(TFrmCheckWindow*)>> Steps;
    QStringList Shown;  // the class names of the dialogs, in order

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = event->type() == QEvent::Show ? qobject_cast<TFrmCheckWindow*>(watched) : nullptr;
        if (dialog) {
            Shown << QString::fromLatin1(dialog->metaObject()->className());
            QPointer<TFrmCheckWindow> guard(dialog);
            auto step = Steps.isEmpty() ? std::function<void(TFrmCheckWindow*)>() : Steps.takeFirst();
            QTimer::singleShot(0, this, [guard, step] {
                if (!guard)
                    return;
                if (step)
                    step(guard);
                // Whatever the step left open goes with "返回听写".
                if (guard && guard->isVisible() && guard->ppsbCancel->isVisible())
                    ClickCentre(guard->ppsbCancel);
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

const QByteArray UseClipSubtitle("1\r\n00:00:00,000 --> 00:00:01,000\r\nRed is warm\r\n红\r\n\r\n"
                                 "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen is cool\r\n绿\r\n\r\n"
                                 "3\r\n00:00:02,000 --> 00:00:03,000\r\nBlue is cold\r\n蓝\r\n\r\n");

}  // namespace dictation_use

using namespace dictation_use;

class DictationUse : public TScreenTest {
protected:
    void FreeScreen() override { Screen.reset(); }

    // A lesson of three sentences "Sentence 1" .. "Sentence 3" at name in media/.
    QString AudioLesson(const QString& name = QStringLiteral("lesson.wav"))
    {
        const QString wav = Env.File(QStringLiteral("media/") + name);
        QDir().mkpath(Env.File(QStringLiteral("media")));
        WriteToneLesson(wav, {600, 600, 600});
        return wav;
    }
    QString VideoLesson()
    {
        const QString video = Env.File(QStringLiteral("media/clip.avi"));
        QDir().mkpath(Env.File(QStringLiteral("media")));
        if (!QFile::exists(video)) {
            EXPECT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), video));
        }
        Env.Write(QStringLiteral("media/clip.srt"), UseClipSubtitle);
        return video;
    }
    // Shows screen (the clock stopped) on media at a usual size, active.
    void Show(TDictationScreen* screen, const QString& media)
    {
        Screen.reset(screen);
        screen->Timer->stop();
        screen->SetMediaFile(media);
        screen->resize(1000, 700);
        screen->show();
        QApplication::setActiveWindow(screen);
        ProcessEvents();
        ASSERT_EQ(screen->SentenceCount(), 3);
    }
    TSingleDictationScreen* Single() const { return static_cast<TSingleDictationScreen*>(Screen.get()); }
    QString Cell(int col, int row) const { return Single()->Grid->GetCells(col, row); }
    // Types text into the single screen's answer editor, which has the focus.
    void Type(const QString& text)
    {
        ASSERT_TRUE(Single()->InputWidget->hasFocus());
        QTest::keyClicks(Single()->InputWidget, text);
    }

    std::unique_ptr<TDictationScreen> Screen;
};

// "完成提交" is drawn on each of the four dictation screens and a click on it
// opens the screen's check dialog, which shows "保存退出" and "返回听写".
TEST_F(DictationUse, SubmitIsShownAndOpensTheCheckDialogOnEveryScreen)
{
    const struct {
        const char* name;
        std::function<TDictationScreen*()> make;
        bool video;
        const char* dialog;
    } cases[] = {
        {"audio single", [] { return new TFrmSingleSentence; }, false, "TFrmSingleCheck"},
        {"video single", [] { return new TFrmVSingleSentence; }, true, "TFrmSingleCheck"},
        {"audio free", [] { return new TFrmFreeSentence; }, false, "TFrmFreeCheck"},
        {"video free", [] { return new TFrmVFreeSentence; }, true, "TFrmFreeCheck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.make(), c.video ? VideoLesson() : AudioLesson());
        for (QWidget* w : std::initializer_list<QWidget*>{Screen->PiboSpeedButton1, Screen->sbImport,
                                                          Screen->sbExport, Screen->sbClear, Screen->labTime})
            EXPECT_EQ(WhereDrawn(w), QString()) << w->objectName().toStdString();
        EXPECT_EQ(Screen->PiboSpeedButton1->objectName(), QStringLiteral("PiboSpeedButton1"));
        EXPECT_EQ(Screen->PiboSpeedButton1->size(), QSize(79, 23));
        EXPECT_EQ(Screen->PiboSpeedButton1->Caption(), QStringLiteral("完成提交"));

        TCheckDialogSteps steps;
        QString save, cancel;
        steps.Steps << [&](TFrmCheckWindow* dialog) {
            save = WhereDrawn(dialog->ppsbSave);
            cancel = WhereDrawn(dialog->ppsbCancel);
        };
        ClickCentre(Screen->PiboSpeedButton1);
        ProcessEvents();
        EXPECT_EQ(steps.Shown, QStringList{QString::fromLatin1(c.dialog)});
        EXPECT_EQ(save, QString());
        EXPECT_EQ(cancel, QString());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        Screen.reset();
        ProcessEvents();
    }
}

// "保存退出" after "完成提交" writes one row per click, which the records
// window's "单句听写" page lists; "返回听写" writes nothing.
TEST_F(DictationUse, SavingTheCheckWritesOneRecordPerClickThatTheRecordsShow)
{
    const QString wav = AudioLesson();
    Show(new TFrmSingleSentence, wav);
    ClickCentre(Single()->InputWidget);
    Type(QStringLiteral("Sentence one"));

    TCheckDialogSteps steps;
    bool closedBySave = false;
    const auto save = [&](TFrmCheckWindow* dialog) {
        ClickCentre(dialog->ppsbSave);
        closedBySave = dialog->ModalResult() != mrNone;
    };
    steps.Steps << save << save << nullptr;
    for (int expected : {1, 2, 2}) {
        ClickCentre(Screen->PiboSpeedButton1);
        ProcessEvents();
        EXPECT_EQ(RecordCount(), expected);
    }
    EXPECT_TRUE(closedBySave);
    EXPECT_EQ(steps.Shown.size(), 3);
    EXPECT_EQ(Dialogs.Infos, (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！")}));
    // "Sentence" is right in the first of the three sentences of two words.
    const QString accuracy = Screen->CheckRes.Accuracy;
    EXPECT_EQ(accuracy, QStringLiteral("17%"));

    // The free check dialog saves as well and stays open for another look.
    Screen.reset();
    ProcessEvents();
    Show(new TFrmFreeSentence, wav);
    bool openAfterSave = false;
    steps.Steps << [&](TFrmCheckWindow* dialog) {
        ClickCentre(dialog->ppsbSave);
        openAfterSave = dialog->isVisible();
    };
    ClickCentre(Screen->PiboSpeedButton1);
    ProcessEvents();
    EXPECT_TRUE(openAfterSave);
    EXPECT_EQ(RecordCount(), 3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Screen.reset();
    ProcessEvents();

    TFrmStudyRecord records;
    records.show();
    // The rows come from reader threads once the window shows.
    ASSERT_TRUE(RunEventsUntil([&records] { return !records.Loading(); }));
    ASSERT_EQ(records.nbMain->currentIndex(), TFrmStudyRecord::pgListen);
    EXPECT_EQ(records.labButtonTitle->text(), QStringLiteral("单句听写"));
    ASSERT_EQ(records.ListenGrid->RowCount(), 3);
    int single = 0;
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(records.ListenGrid->GetCells(5, r), QStringLiteral("lesson.wav")) << r;
        single += records.ListenGrid->GetCells(4, r) == accuracy;
    }
    EXPECT_EQ(single, 2);
}

// Column 4 is the text "校对", not the grid's button; a click on it checks
// that row and then plays it.
TEST_F(DictationUse, TheCheckColumnIsTextAndAClickOnItChecksItsRow)
{
    Show(new TFrmSingleSentence, AudioLesson());
    auto* screen = Single();
    QList<int> checked;
    screen->ShowCheckDialog = [&checked](const TSingleCheckTotalRes&, int row) { checked << row; };
    EXPECT_FALSE(screen->Grid->HasSpeedButton());
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Cell(4, r), QStringLiteral("校对")) << r;
    ClickCell(screen->Grid, 4, 1);
    EXPECT_EQ(checked, QList<int>{1});
    EXPECT_EQ(screen->Grid->Row(), 1);
    EXPECT_EQ(screen->AudioPlayer()->PlayQueueIndex(), 1);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("1"));
}

// The answer editor has a vertical scroll bar only, and a click into it when
// it is empty leaves the caret at the line's start: what is typed is stored
// without blanks before it.
TEST_F(DictationUse, AClickIntoTheEmptyAnswerEditorStoresNoLeadingBlanks)
{
    Show(new TFrmSingleSentence, AudioLesson());
    QWidget* editor = Single()->InputWidget;
    int vertical = 0, horizontal = 0;
    for (QScrollBar* bar : editor->findChildren<QScrollBar*>())
        if (bar->isVisible())
            ++(bar->orientation() == Qt::Vertical ? vertical : horizontal);
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(horizontal, 0);

    ClickCentre(editor);
    Type(QStringLiteral("spring"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("spring"));
    EXPECT_EQ(EditorFullText(Single()->Input), QStringLiteral("spring\r\n"));
}

// The first word of every answer goes into an empty answer editor: typed
// with an input method there, on 单句听写 and 自由听写, the composition shows
// as it is typed (pinyin first), and the word once chosen shows where the
// committed word then stands, only the composition's underline apart.
TEST_F(DictationUse, ACompositionShowsInTheEmptyAnswerEditor)
{
    TCaretFlashTime still(0);
    const auto send = [](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant())});
        event.setCommitString(commit);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    const auto shown = [](QWidget* w) {
        ProcessEvents();
        return ShownPixels(w);
    };
    // The pixel rows in which two pictures differ.
    const auto rowsThatDiffer = [](const QImage& a, const QImage& b) {
        std::set<int> rows;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    rows.insert(y);
        return rows;
    };
    const auto firstColumnThatDiffers = [](const QImage& a, const QImage& b) {
        for (int x = 0; x < a.width(); ++x)
            for (int y = 0; y < a.height(); ++y)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return x;
        return -1;
    };
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free ? "自由听写" : "单句听写");
        Show(free ? static_cast<TDictationScreen*>(new TFrmFreeSentence) : new TFrmSingleSentence, AudioLesson());
        QWidget* editor = free ? static_cast<TFreeDictationScreen*>(Screen.get())->rdeEditWidget : Single()->InputWidget;
        ClickCentre(editor);
        ASSERT_TRUE(editor->hasFocus());
        const QImage empty = shown(editor);
        send(QStringLiteral("nihao"), QString());
        const QImage pinyin = shown(editor);
        // The first row changed (its lowest pixel row is the underline's).
        const std::set<int> inked = rowsThatDiffer(empty, pinyin);
        EXPECT_FALSE(inked.empty());
        send(QStringLiteral("你好"), QString());
        const QImage composing = shown(editor);
        EXPECT_NE(composing, pinyin);
        send(QString(), QStringLiteral("你好"));
        const QImage committed = shown(editor);
        EXPECT_EQ(free ? EditorFullText(static_cast<TFreeDictationScreen*>(Screen.get())->rdeEdit) : Cell(1, 0),
                  free ? QStringLiteral("你好\r\n") : QStringLiteral("你好"));
        // Along the text (the gutter of 自由听写 numbers the line once it is
        // in the text): only the underline differs.
        const int textLeft = firstColumnThatDiffers(empty, pinyin);
        ASSERT_GE(textLeft, 0);
        const std::set<int> differ =
            rowsThatDiffer(composing.copy(textLeft, 0, composing.width() - textLeft, composing.height()),
                           committed.copy(textLeft, 0, committed.width() - textLeft, committed.height()));
        EXPECT_EQ(differ.size(), 1u);
        if (!differ.empty() && !inked.empty()) {
            EXPECT_EQ(*differ.begin(), *inked.rbegin());
        }
        EXPECT_TRUE(ShowsWhatARepaintShows(editor));
        Screen.reset();
        ProcessEvents();
    }
}

// Answers of a lesson whose extension is in capitals come back through
// "导入"; a file that is refused, and a cancelled choice, change nothing.
TEST_F(DictationUse, AnImportRestoresTheAnswersOfACapitalisedLessonAndARefusedOneChangesNothing)
{
    const QString wav = AudioLesson(QStringLiteral("大写.WAV"));
    SystemPara.FilePath = wav;
    Show(new TFrmSingleSentence, wav);
    ClickCentre(Single()->InputWidget);
    Type(QStringLiteral("first answer"));
    QTest::keyClick(Single()->InputWidget, Qt::Key_Return);
    Type(QStringLiteral("second"));
    const QStringList typed{Cell(1, 0), Cell(1, 1), Cell(1, 2)};
    ASSERT_EQ(typed, (QStringList{QStringLiteral("first answer"), QStringLiteral("second"), QString()}));
    const QStringList counts{Cell(2, 0), Cell(2, 1), Cell(2, 2)};

    const QString pps = Env.File(QStringLiteral("answers.pps"));
    Dialogs.Files << pps;
    ClickCentre(Screen->sbExport);
    ASSERT_TRUE(QFile::exists(pps));

    // The prepared copy in temp/ reads its subtitle beside it.
    ASSERT_TRUE(QFile::copy(Env.File(QStringLiteral("media/大写.plrc")), Env.File(QStringLiteral("temp/大写.plrc"))));
    ClickCentre(Screen->sbClear);
    EXPECT_EQ(Cell(1, 0), QString());
    Dialogs.Files << pps;
    ClickCentre(Screen->sbImport);
    ASSERT_EQ(Dialogs.Infos.value(Dialogs.Infos.size() - 1), QStringLiteral("导入文件成功！"));
    EXPECT_EQ(Screen->MediaFile(), Env.File(QStringLiteral("temp/大写.wav")));
    EXPECT_EQ((QStringList{Cell(1, 0), Cell(1, 1), Cell(1, 2)}), typed);
    EXPECT_EQ((QStringList{Cell(2, 0), Cell(2, 1), Cell(2, 2)}), counts);
    // The restored answers are checked again.
    EXPECT_EQ(Screen->CheckRes.Items[1].Answer, QStringLiteral("second"));
    EXPECT_EQ(Cell(3, 1), Screen->CheckRes.Items[1].Accuracy);

    // Refused files and a cancelled choice: the answers, counts and the clock
    // stay (the clock's own second ticks held, so that only an import could
    // change it).
    Screen->Timer->stop();
    Screen->labTime->setText(QStringLiteral("00:03:21"));
    const QString refused = Env.File(QStringLiteral("refused.pps"));
    const struct {
        const char* name;
        QString source;  // empty: the file dialog is cancelled
        QString message;
    } cases[] = {
        {"video source", Env.Write(QStringLiteral("media/clip.avi")),
         QStringLiteral("您要导入的文件必须为音频文件或音频课件，在视频单句听写模式下才可导入视频文件或视频课件！")},
        {"missing source", Env.File(QStringLiteral("media/gone.WAV")),
         QStringLiteral("您导入的文件对应的音频文件或课件不存在！")},
        {"bad package", Env.Write(QStringLiteral("media/bad.pibo"), "not a package"),
         QStringLiteral("载入音频文件失败！")},
        {"cancelled", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype infos = Dialogs.Infos.size();
        if (!c.source.isEmpty()) {
            ASSERT_TRUE(WriteDictationFile(refused, c.source, {QStringLiteral("x@@##$$9")}));
            Dialogs.Files << refused;
        }
        ClickCentre(Screen->sbImport);
        if (c.source.isEmpty())
            EXPECT_EQ(Dialogs.Infos.size(), infos);
        else
            EXPECT_EQ(Dialogs.Infos.value(Dialogs.Infos.size() - 1), c.message);
        EXPECT_EQ((QStringList{Cell(1, 0), Cell(1, 1), Cell(1, 2)}), typed);
        EXPECT_EQ((QStringList{Cell(2, 0), Cell(2, 1), Cell(2, 2)}), counts);
        EXPECT_EQ(Screen->labTime->text(), QStringLiteral("00:03:21"));
        EXPECT_EQ(Screen->MediaFile(), Env.File(QStringLiteral("temp/大写.wav")));
    }
}

// A lesson in a folder named with a short Chinese word (学习, whose GBK
// bytes are valid UTF-8 as well) and answers of such words, committed by an
// input method: the exported file, and the same answers written again by
// python in GBK and in UTF-8, each open the lesson through "导入" and give
// the answers back.
TEST_F(DictationUse, AnswersOfALessonInAChineseFolderComeBackThroughImport)
{
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("media/学习"))));
    const QString wav = AudioLesson(QStringLiteral("学习/同学.wav"));
    SystemPara.FilePath = wav;
    Show(new TFrmSingleSentence, wav);
    const auto commit = [this](const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(Single()->InputWidget, &event);
    };
    ClickCentre(Single()->InputWidget);
    commit(QStringLiteral("停止"));
    QTest::keyClick(Single()->InputWidget, Qt::Key_Return);
    Type(QStringLiteral("all "));
    commit(QStringLiteral("全选"));
    const QStringList typed{Cell(1, 0), Cell(1, 1), Cell(1, 2)};
    ASSERT_EQ(typed, (QStringList{QStringLiteral("停止"), QStringLiteral("all 全选"), QString()}));

    const QString pps = Env.File(QStringLiteral("answers.pps"));
    Dialogs.Files << pps;
    ClickCentre(Screen->sbExport);
    ASSERT_TRUE(QFile::exists(pps));
    QStringList files{pps};
    for (const char* encoding : {"gbk", "utf-8"}) {
        const QString path = Env.File(QStringLiteral("python-%1.pps").arg(QLatin1String(encoding)));
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys\n"
                                     "text = open(sys.argv[1], encoding='gbk', newline='').read()\n"
                                     "open(sys.argv[2], 'w', encoding=sys.argv[3], newline='\\n')"
                                     ".write(text.replace('\\r\\n', '\\n'))\n"),
                      pps, path, QLatin1String(encoding)});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        files << path;
    }

    // The prepared copy in temp/ reads its subtitle beside it.
    ASSERT_TRUE(QFile::copy(Env.File(QStringLiteral("media/学习/同学.plrc")), Env.File(QStringLiteral("temp/同学.plrc"))));
    for (const QString& file : files) {
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        ClickCentre(Screen->sbClear);
        ASSERT_EQ(Cell(1, 0), QString());
        Dialogs.Files << file;
        ClickCentre(Screen->sbImport);
        EXPECT_EQ(Dialogs.Infos.value(Dialogs.Infos.size() - 1), QStringLiteral("导入文件成功！"));
        EXPECT_EQ(Screen->MediaFile(), Env.File(QStringLiteral("temp/同学.wav")));
        EXPECT_EQ((QStringList{Cell(1, 0), Cell(1, 1), Cell(1, 2)}), typed);
    }
}

// Alt+X and Alt+Z move to another row; the editor then holds that row's
// answer, so what is typed next goes to that row and the first stays.
TEST_F(DictationUse, AltXThenTypingLeavesTheFirstRowsAnswerAlone)
{
    Show(new TFrmSingleSentence, AudioLesson());
    THotKeyHost forwarder(Screen.get());
    RegisterHotKeys(&forwarder);
    ClickCentre(Single()->InputWidget);
    Type(QStringLiteral("first"));
    ASSERT_EQ(Cell(1, 0), QStringLiteral("first"));

    QTest::keyClick(Single()->InputWidget, Qt::Key_X, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(Single()->Grid->Row(), 1);
    EXPECT_EQ(Single()->AudioPlayer()->PlayQueueIndex(), 1);
    EXPECT_EQ(AnswerFromEditorText(EditorFullText(Single()->Input)), QString());
    Type(QStringLiteral("second"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("first"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("second"));
    // The hot keys count no play.
    EXPECT_EQ(Cell(2, 1), QStringLiteral("0"));

    QTest::keyClick(Single()->InputWidget, Qt::Key_Z, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(Single()->Grid->Row(), 0);
    EXPECT_EQ(AnswerFromEditorText(EditorFullText(Single()->Input)), QStringLiteral("first"));
    Type(QStringLiteral(" again"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("first again"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("second"));
    UnregisterHotKeys(&forwarder);
}

// Enter plays row 1; Alt+X (Alt+Z) while it plays goes to row 2 (row 0),
// which is the selection from then on: when the sentence has played the
// player stays there instead of going back to row 1, and what is typed next
// goes to that row, while row 1's answer stays as it was typed.
TEST_F(DictationUse, AHotKeyDuringPlaybackMakesItsRowTheOneTypedInto)
{
    const struct {
        const char* name;
        Qt::Key key;
        int row;
        const char* before;
    } cases[] = {{"Alt+X", Qt::Key_X, 2, ""}, {"Alt+Z", Qt::Key_Z, 0, "first"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(new TFrmSingleSentence, AudioLesson());
        THotKeyHost forwarder(Screen.get());
        RegisterHotKeys(&forwarder);
        TAudioClock clock(System, Single()->AudioPlayer());
        // The screen plays row 0 when it opens.
        clock.RunToStop(5000);
        ASSERT_FALSE(DeviceStarted(Single()->AudioPlayer()));
        ClickCentre(Single()->InputWidget);
        Type(QStringLiteral("first"));
        QTest::keyClick(Single()->InputWidget, Qt::Key_Return);
        ProcessEvents();
        ASSERT_EQ(Single()->Grid->Row(), 1);
        ASSERT_TRUE(DeviceStarted(Single()->AudioPlayer()));
        Type(QStringLiteral("second"));
        clock.Run(200);
        ASSERT_TRUE(DeviceStarted(Single()->AudioPlayer()));

        QTest::keyClick(Single()->InputWidget, c.key, Qt::AltModifier);
        ProcessEvents();
        EXPECT_EQ(Single()->AudioPlayer()->PlayQueueIndex(), c.row);
        clock.RunToStop(5000);
        EXPECT_FALSE(DeviceStarted(Single()->AudioPlayer()));
        EXPECT_EQ(Single()->AudioPlayer()->PlayQueueIndex(), c.row);
        EXPECT_EQ(Single()->Grid->Row(), c.row);
        EXPECT_EQ(AnswerFromEditorText(EditorFullText(Single()->Input)), QString::fromUtf8(c.before));

        Type(QStringLiteral(" typed"));
        EXPECT_EQ(Cell(1, 1), QStringLiteral("second"));
        EXPECT_EQ(Cell(1, c.row), QString::fromUtf8(c.before) + QStringLiteral(" typed"));
        UnregisterHotKeys(&forwarder);
        Screen.reset();
        ProcessEvents();
    }
}

// The video screen: Alt+X while row 1 plays goes to row 2, which play (F8)
// then plays, and what is typed goes to row 2; row 1 keeps its answer.
TEST_F(DictationUse, AHotKeyDuringVideoPlaybackMakesItsRowTheOneTypedInto)
{
    LetVideosPlay();
    Show(new TFrmVSingleSentence, VideoLesson());
    TPiboVideoClass* player = Single()->VideoPlayer();
    const auto stopped = [player] {
        return VideoFixtures::WaitFor([player] { return player->VideoPlayState() == vpsStop; });
    };
    THotKeyHost forwarder(Screen.get());
    RegisterHotKeys(&forwarder);
    ASSERT_TRUE(stopped());
    ClickCentre(Single()->InputWidget);
    Type(QStringLiteral("red"));
    QTest::keyClick(Single()->InputWidget, Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(Single()->Grid->Row(), 1);
    Type(QStringLiteral("green"));
    QTest::keyClick(Single()->InputWidget, Qt::Key_X, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(player->PlayQueueIndex(), 2);
    EXPECT_EQ(Single()->Grid->Row(), 2);
    ASSERT_TRUE(stopped());

    QTest::keyClick(Single()->InputWidget, Qt::Key_F8);
    ProcessEvents();
    EXPECT_EQ(player->PlayQueueIndex(), 2);
    EXPECT_EQ(Single()->Grid->Row(), 2);
    Type(QStringLiteral("blue"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("red"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("green"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("blue"));
    ASSERT_TRUE(stopped());
    UnregisterHotKeys(&forwarder);
}

// "重新播放" with no row ticked, as the learner meets it first: a click on a
// row plays that sentence, and the restart button plays it again, without
// "请选择要播放的项！". The audio lesson's sentences differ in length, so
// what the device played names the sentence; the video player says where
// it went and plays on from there.
TEST_F(DictationUse, RestartPlaysTheSentenceAgainWithNoRowTicked)
{
    const QString wav = Env.File(QStringLiteral("media/restart.wav"));
    QDir().mkpath(Env.File(QStringLiteral("media")));
    WriteToneLesson(wav, {400, 1000, 1600});
    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "audio");
        Dialogs.Infos.clear();
        if (video) {
            LetVideosPlay();
            Show(new TFrmVSingleSentence, VideoLesson());
        } else {
            Show(new TFrmSingleSentence, wav);
        }
        TPiboStringGrid* grid = Single()->Grid;
        TStudyTransport* bar = Single()->Transport();
        TPiboVideoClass* player = Single()->VideoPlayer();
        std::unique_ptr<TAudioClock> clock;
        if (!video)
            clock = std::make_unique<TAudioClock>(System, Single()->AudioPlayer());
        const auto playedOut = [&] {
            if (video)
                return VideoFixtures::WaitFor([player] { return player->VideoPlayState() == vpsStop; });
            clock->RunToStop(5000);
            return !DeviceStarted(Single()->AudioPlayer());
        };
        // The screen plays the first sentence; the learner clicks the second.
        ASSERT_TRUE(playedOut());
        ClickCell(grid, 1, 1);
        ProcessEvents();
        ASSERT_TRUE(playedOut());
        for (int r = 0; r < grid->RowCount(); ++r)
            ASSERT_FALSE(grid->GetRowChecked(r)) << r;

        System.ClearPlayed();
        ClickCentre(bar->psbRestart);
        ProcessEvents();
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
        if (video) {
            EXPECT_EQ(player->VideoPlayState(), vpsPlay);
            EXPECT_EQ(player->PlayQueueIndex(), 1);
            // From the second sentence's start (1,000 ms; a millisecond
            // before it at most), not from where the play stood at its end
            // (2,000 ms). The play runs on meanwhile: the test device's
            // position moves with every read of it, and the picture's thread
            // reads it as often as it is given a turn.
            EXPECT_GE(player->PlayTime(), 999);
            EXPECT_LT(player->PlayTime(), 2000);
        } else {
            EXPECT_TRUE(DeviceStarted(Single()->AudioPlayer()));
            EXPECT_EQ(Single()->AudioPlayer()->PlayQueueIndex(), 1);
        }
        ASSERT_TRUE(playedOut());
        // One second of 8 kHz 16-bit mono: the second sentence, whole.
        if (!video) {
            EXPECT_NEAR(System.Played(0).size(), 16000, 16 * 40);
        }
        EXPECT_EQ(grid->Row(), 1);
        Screen.reset();
        ProcessEvents();
    }
}

// Tab goes through the whole screen: the transport bar, the sentence grid,
// the editor and the bottom bar with "完成提交", which Space then presses.
TEST_F(DictationUse, TabReachesTheGridAndSubmitWhichSpacePresses)
{
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free" : "single");
        if (free)
            Show(new TFrmFreeSentence, AudioLesson());
        else
            Show(new TFrmSingleSentence, AudioLesson());
        QWidget* start = QApplication::focusWidget();
        ASSERT_NE(start, nullptr);
        QList<QWidget*> reached;
        for (int i = 0; i < 40 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The round from the editor: the bottom bar, the transport bar's
        // enabled buttons (the single screen plays its first sentence, the
        // free one waits) with the seek bar before the sound button and the
        // volume after it, then the grid and back to the editor.
        QStringList names;
        for (QWidget* w : reached)
            names << w->objectName();
        const QStringList round =
            free ? QStringList{"rdeEdit",     "PiboSpeedButton1", "sbImport",   "sbExport",
                               "sbClear",     "psbPlay",          "ppsbEnglish", "ppsbChina",
                               "psbRestart",  "piboProgress",     "ppsbSound",  "PiboSoundVolume"}
                 : QStringList{"sediInput",  "PiboSpeedButton1", "sbImport",     "sbExport",  "sbClear",
                               "psbPause",   "psbStop",          "psbToStart",   "psbToEnd",  "ppsbEnglish",
                               "ppsbChina",  "psbRestart",       "piboProgress", "ppsbSound", "PiboSoundVolume",
                               "Grid"};
        EXPECT_EQ(names, round);

        TCheckDialogSteps steps;
        Screen->PiboSpeedButton1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Screen->PiboSpeedButton1, Qt::Key_Space);
        ProcessEvents();
        EXPECT_EQ(steps.Shown.size(), 1);
        Screen.reset();
        ProcessEvents();
    }
}

// The select and loop boxes beside their texts on the browse and speak
// screens: drawn at their size, and a click on each flips it.
TEST_F(DictationUse, TheBrowseAndSpeakScreensShowTheirSelectAndLoopBoxes)
{
    const QString wav = AudioLesson();
    for (bool speak : {false, true}) {
        SCOPED_TRACE(speak ? "speak" : "browse");
        std::unique_ptr<TSentenceScreen> screen;
        if (speak)
            screen = std::make_unique<TFrmStudySpeak>();
        else
            screen = std::make_unique<TFrmBrowseRecite>();
        screen->SetMediaFile(wav);
        screen->resize(1000, 700);
        screen->show();
        ProcessEvents();
        // The select box is locked while a sentence plays.
        ClickCentre(screen->Transport()->psbStop);
        for (TPiboCheckBox* box : {screen->pcbSelect, screen->pcbLoop}) {
            EXPECT_EQ(box->size(), QSize(13, 13));
            EXPECT_TRUE(box->isEnabled());
            const bool before = box->Checked();
            ClickCentre(box);
            EXPECT_NE(box->Checked(), before) << box->objectName().toStdString();
        }
        EXPECT_EQ(screen->pcbSelect->objectName(), QStringLiteral("pcbSelect"));
        EXPECT_EQ(screen->pcbLoop->objectName(), QStringLiteral("pcbLoop"));
        EXPECT_EQ(WhereDrawn(screen->labSelect), QString());
        // Each box stands just left of its text.
        EXPECT_LT(screen->pcbSelect->x(), screen->labSelect->x());
        EXPECT_LT(screen->labSelect->x(), screen->pcbLoop->x());
        screen.reset();
        ProcessEvents();
    }
}
