// The study records window: the four pages of the current user's rows, their
// order and formats, the column widths, deleting, playing saved sentences to
// the device and exporting their clips.

#include "AudioDevice.h"
#include "AudioPipeDXAudio.h"
#include "AudioPipesmpeg.h"
#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "TestAudioDevice.h"
#include "UAudioConverters.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmSelectDir.h"
#include "UFrmStudyRecord.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UStudyScreen.h"
#include "SmallDisk.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>

namespace {

// What the window lacks of its designed width (863) on the test's screen.
int LessWidthOf(const TFrmStudyRecord& form)
{
    return std::max(0, 863 - form.width());
}


const QString Other = QStringLiteral("Other");

QDateTime At(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second, 789));
}

// The folder picker, when it shows next, chooses folder.
void ChooseFolderWhenAsked(const QString& folder)
{
    WhenModalShown([folder](QWidget* modal) {
        auto* picker = qobject_cast<TFrmSelectDir*>(modal);
        ASSERT_NE(picker, nullptr);
        auto* item = new QTreeWidgetItem(picker->tvDir, QStringList{QStringLiteral("target")});
        item->setData(0, TFrmSelectDir::PathRole, folder);
        picker->tvDir->setCurrentItem(item);
        picker->ppsbOk->PerformClick();
    });
}

QStringList Row(const TPiboStringGrid* grid, int row, int firstCol = 1)
{
    QStringList cells;
    for (int c = firstCol; c < grid->ColCount(); ++c)
        cells << grid->GetCells(c, row);
    return cells;
}

void Click(QWidget* target, QPoint pos)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
}

// A click where the user sees the widget: at its centre, on the child drawn
// there.
void ClickCentre(QWidget* widget)
{
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    const QPoint centre = widget->rect().center();
    QWidget* target = widget->childAt(centre);
    if (!target)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, centre));
    ProcessEvents();
}

// The rows a page shows: none while its grid is hidden.
int ShownRows(const TPiboStringGrid* grid)
{
    return grid->isHidden() ? 0 : grid->RowCount();
}

int Count(const QString& table)
{
    QSqlQuery query(DataInterface->Connection());
    EXPECT_TRUE(query.exec(QStringLiteral("select count(*) from ") + table));
    return query.next() ? query.value(0).toInt() : -1;
}

class StudyRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sys.SetAdvanceOnPosition(5);
        SetAudioSystem(&Sys);
    }

    void TearDown() override
    {
        Form.reset();
        ProcessEvents();
        SetAudioSystem(nullptr);
    }

    void Open()
    {
        Form = std::make_unique<TFrmStudyRecord>();
        Form->DXAudioOut->SetPollingInterval(2);
        Form->show();
        ProcessEvents();
        Loaded();
    }

    // Waits until every page's rows are in.
    void Loaded()
    {
        ASSERT_TRUE(WaitFor([this] { return !Form->Loading(); }));
    }

    // An MP3 clip of a tone of the given length, made once per length.
    QString Clip(int ms)
    {
        const QString mp3 = ClipDir.filePath(QStringLiteral("clip%1.mp3").arg(ms));
        if (!QFile::exists(mp3)) {
            const QString wav = ClipDir.filePath(QStringLiteral("clip%1.wav").arg(ms));
            WriteToneWave(wav, ms);
            TAudioConverters converter;
            EXPECT_TRUE(converter.Convert(TAudioConverters::cmWavToMp3, wav, mp3)) << converter.LastError().toStdString();
        }
        return mp3;
    }

    void AddSentence(const QString& user, const QString& english, const QString& china, const QString& mp3 = {})
    {
        TSentenceList sentence;
        sentence.Name = user;
        sentence.FileName = QStringLiteral("第一课.wav");
        sentence.English = english;
        sentence.China = china;
        sentence.Mp3File = mp3;
        sentence.OperateTime = At(1, 8);
        ASSERT_TRUE(AddSentenceList(sentence));
    }

    // Clicks an icon of the sentence page: the row becomes current, then the
    // release on the icon acts.
    void ClickSentenceIcon(int col, int row)
    {
        TPiboStringGrid* grid = Form->SentenceGrid;
        const QRect cell = grid->CellRect(col, row);
        const QRect icon = col == 1 ? Form->WaveIconRect(cell) : Form->DeleteIconRect(cell);
        Click(grid->viewport(), icon.center());
    }

    // Deletes the fourth row of the dictation page by its box, the question
    // answered yes: the id it had, once the question was asked.
    qint64 DeleteFourthDictationRow()
    {
        TPiboStringGrid* grid = Form->ListenGrid;
        const qint64 asked = Form->ListenIds.at(3);
        Dialogs.QuestionAnswers = {true};
        Click(grid->viewport(), TPiboStringGrid::CheckBoxRect(grid->CellRect(0, 3)).center());
        EXPECT_EQ(Dialogs.Questions.size(), 1);
        return asked;
    }

    bool WaitIdle()
    {
        return WaitFor([this] { return Form->DXAudioOut->GetOutputState() == aosIdle; });
    }

    TWindowTestEnvironment Env;  // the current user is "O'Brien 小明"
    TDialogRecorder Dialogs;
    TTestAudioSystem Sys{2};
    QTemporaryDir ClipDir;
    std::unique_ptr<TFrmStudyRecord> Form;
};

TEST_F(StudyRecordTest, EachPageShowsOnlyTheCurrentUsersRowsInOrderAndFormat)
{
    const QString me = SystemPara.UserInfo.UserName;
    for (const auto& [user, day, accuracy] :
         {std::tuple{me, 2, "80%"}, std::tuple{Other, 9, "10%"}, std::tuple{me, 5, "100%"}}) {
        TSingleDictateRecord record{user, QString::fromLatin1(accuracy), At(day, 13, 4, 5), 61, QStringLiteral("第一课")};
        ASSERT_TRUE(AddSingleDictateRecord(record));
    }
    for (const auto& [user, day, content] : {std::tuple{me, 3, "Good morning."}, std::tuple{Other, 4, "Hi."},
                                             std::tuple{me, 1, "See you."}}) {
        TStudySpeakRecord record{user, At(day, 9, 30), 7, 12345, QString::fromLatin1(content)};
        ASSERT_TRUE(AddStudySpeakRecord(record));
    }
    for (const auto& [user, day, sentence] :
         {std::tuple{me, 6, "It is warm."}, std::tuple{me, 7, "Spring comes."}, std::tuple{Other, 8, "No."}}) {
        TTranslateRecord record{user, 3, 5, QStringLiteral("67%"), QString::fromLatin1(sentence), At(day, 22, 0, 1), 12,
                                QStringLiteral("第一课-谈季节")};
        ASSERT_TRUE(AddTransferRecord(record));
    }
    AddSentence(me, QStringLiteral("Spring is here."), QStringLiteral("春天来了。"));
    AddSentence(Other, QStringLiteral("Not mine."), QStringLiteral("不是我的。"));
    AddSentence(me, QStringLiteral("It's hot."), QStringLiteral("天很热。"));

    Open();
    EXPECT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgListen);
    EXPECT_EQ(Form->labButtonTitle->text(), QStringLiteral("单句听写"));
    EXPECT_FALSE(Form->psbListen->ButtonEnabled());
    EXPECT_TRUE(Form->psbSpeak->ButtonEnabled());

    ASSERT_EQ(Form->ListenGrid->RowCount(), 2);
    EXPECT_EQ(Row(Form->ListenGrid, 0),
              (QStringList{"1", "2026-03-05 13:04:05", "61", "100%", QStringLiteral("第一课")}));
    EXPECT_EQ(Row(Form->ListenGrid, 1), (QStringList{"2", "2026-03-02 13:04:05", "61", "80%", QStringLiteral("第一课")}));
    EXPECT_EQ(Form->ListenIds, (QList<qint64>{3, 1}));

    ASSERT_EQ(Form->SpeakGrid->RowCount(), 2);
    EXPECT_EQ(Row(Form->SpeakGrid, 0), (QStringList{"1", "2026-03-03 09:30:00", "12345", "7", "Good morning."}));
    EXPECT_EQ(Row(Form->SpeakGrid, 1), (QStringList{"2", "2026-03-01 09:30:00", "12345", "7", "See you."}));

    ASSERT_EQ(Form->TransferGrid->RowCount(), 2);
    EXPECT_EQ(Row(Form->TransferGrid, 0), (QStringList{"1", "3", "5", "67%", "Spring comes.", "2026-03-07 22:00:01",
                                                       QStringLiteral("第一课-谈季节"), "12"}));
    EXPECT_EQ(Form->TransferIds, (QList<qint64>{2, 1}));

    ASSERT_EQ(Form->SentenceGrid->RowCount(), 2);
    EXPECT_EQ(Row(Form->SentenceGrid, 0, 2), (QStringList{"(1)", "Spring is here.", QStringLiteral("春天来了。"), ""}));
    EXPECT_EQ(Row(Form->SentenceGrid, 1, 2), (QStringList{"(2)", "It's hot.", QStringLiteral("天很热。"), ""}));
    EXPECT_EQ(Form->SentenceIds, (QList<qint64>{1, 3}));

    Form->psbTransfer->PerformClick();
    EXPECT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgTransfer);
    EXPECT_EQ(Form->labButtonTitle->text(), QStringLiteral("翻译训练"));
    EXPECT_FALSE(Form->psbTransfer->ButtonEnabled());
    EXPECT_TRUE(Form->psbListen->ButtonEnabled());
    // A disabled menu button marks the open page and does nothing.
    Form->psbTransfer->PerformClick();
    EXPECT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgTransfer);
    Form->psbSentence->PerformClick();
    EXPECT_EQ(Form->labButtonTitle->text(), QStringLiteral("句型"));
    EXPECT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgSentence);
}

TEST_F(StudyRecordTest, TheLastColumnGivesWayToTheScrollBarFromTwelveRows)
{
    const QString me = SystemPara.UserInfo.UserName;
    struct {
        int Rows;
        int Listen, Speak, Transfer, Sentence;
    } const cases[] = {{0, 274, 274, 62, 236}, {11, 274, 274, 62, 236}, {12, 257, 257, 45, 219}};
    int have = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rows);
        for (; have < c.Rows; ++have) {
            ASSERT_TRUE(AddSingleDictateRecord({me, "50%", At(1, 1, have), 1, "k"}));
            ASSERT_TRUE(AddStudySpeakRecord({me, At(1, 1, have), 1, 1, "c"}));
            ASSERT_TRUE(AddTransferRecord({me, 1, 1, "50%", "s", At(1, 1, have), 1, "k"}));
            AddSentence(me, "e", QStringLiteral("中"));
        }
        Open();
        // Without records a page shows no row at all.
        for (const TPiboStringGrid* grid :
             {Form->ListenGrid, Form->SpeakGrid, Form->TransferGrid, Form->SentenceGrid})
            EXPECT_EQ(ShownRows(grid), c.Rows);
        EXPECT_EQ(Form->ListenIds.size(), c.Rows);
        EXPECT_EQ(Form->SentenceIds.size(), c.Rows);
        EXPECT_EQ(Form->ListenGrid->ColWidths(5), c.Listen - LessWidthOf(*Form));
        EXPECT_EQ(Form->SpeakGrid->ColWidths(5), c.Speak - LessWidthOf(*Form));
        EXPECT_EQ(Form->TransferGrid->ColWidths(8), c.Transfer);
        EXPECT_EQ(Form->SentenceGrid->ColWidths(4), c.Sentence);
        Form.reset();
    }
}

TEST_F(StudyRecordTest, DeletingAsksOnceAndNoChangesNothing)
{
    const QString me = SystemPara.UserInfo.UserName;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AddTransferRecord({me, 1, 1, "50%", QStringLiteral("s%1").arg(i), At(1 + i, 1), 1, "k"}));
    ASSERT_TRUE(AddTransferRecord({Other, 1, 1, "50%", "theirs", At(9, 1), 1, "k"}));
    AddSentence(me, "one", QStringLiteral("一"));
    AddSentence(me, "two", QStringLiteral("二"));
    Open();
    Form->psbTransfer->PerformClick();
    TPiboStringGrid* grid = Form->TransferGrid;
    ASSERT_EQ(Form->TransferIds, (QList<qint64>{3, 2, 1}));
    const QPoint glyph = TPiboStringGrid::CheckBoxRect(grid->CellRect(0, 1)).center();

    Dialogs.QuestionAnswers = {false};
    Click(grid->viewport(), glyph);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("确定要删除？")});
    EXPECT_EQ(Count("transferrecord"), 4);
    EXPECT_EQ(grid->RowCount(), 3);

    Dialogs.QuestionAnswers = {true};
    Click(grid->viewport(), glyph);
    Loaded();
    EXPECT_EQ(Dialogs.Questions.size(), 2);
    EXPECT_EQ(Count("transferrecord"), 3);
    EXPECT_EQ(Form->TransferIds, (QList<qint64>{3, 1}));
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->GetCells(5, 1), QStringLiteral("s0"));

    // The sentence page deletes through its own icon.
    Form->psbSentence->PerformClick();
    Dialogs.QuestionAnswers = {true};
    ClickSentenceIcon(5, 0);
    Loaded();
    EXPECT_EQ(Dialogs.Questions.size(), 3);
    EXPECT_EQ(Form->SentenceIds, QList<qint64>{2});
    EXPECT_EQ(Form->SentenceGrid->GetCells(3, 0), QStringLiteral("two"));

    // The last row goes and the page shows none; the blank row the grid
    // keeps asks nothing.
    ClickSentenceIcon(5, 0);
    Loaded();
    EXPECT_EQ(Dialogs.Questions.size(), 4);
    EXPECT_TRUE(Form->SentenceIds.isEmpty());
    EXPECT_EQ(ShownRows(Form->SentenceGrid), 0);
    EXPECT_EQ(Form->SentenceGrid->GetCells(3, 0), QString());
    ClickSentenceIcon(5, 0);
    ClickSentenceIcon(1, 0);
    EXPECT_EQ(Dialogs.Questions.size(), 4);
    EXPECT_EQ(Count("sentencelist"), 0);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
}

TEST_F(StudyRecordTest, PagesWithoutRecordsShowNoRowAndNoDeleteIcon)
{
    Open();
    const QColor page = Form->panListen->palette().color(QPalette::Window);
    for (const auto& [button, grid] : {std::pair{Form->psbListen, Form->ListenGrid},
                                       std::pair{Form->psbSpeak, Form->SpeakGrid},
                                       std::pair{Form->psbTransfer, Form->TransferGrid},
                                       std::pair{Form->psbSentence, Form->SentenceGrid}}) {
        if (button->ButtonEnabled())
            ClickCentre(button);
        QWidget* shown = Form->nbMain->currentWidget();
        SCOPED_TRACE(shown->objectName().toStdString());
        // Where the first row would be, the page is plain white: no focus
        // colour, no delete glyph, no check box.
        const QRect firstRow(grid->geometry().topLeft(), QSize(grid->width(), grid->RowHeights(0)));
        const QImage image = shown->grab(firstRow).toImage();
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                other += QColor(image.pixel(x, y)) != page;
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(ShownRows(Form->ListenGrid) + ShownRows(Form->SpeakGrid) + ShownRows(Form->TransferGrid) +
                  ShownRows(Form->SentenceGrid),
              0);
}

TEST_F(StudyRecordTest, DeletingASentenceKeepsTheCheckMarksOnTheirSentences)
{
    const QString me = SystemPara.UserInfo.UserName;
    const QStringList english = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < english.size(); ++i)
        AddSentence(me, english.at(i), QStringLiteral("句"), Clip(100 * (i + 1)));
    Open();
    ClickCentre(Form->psbSentence);
    ASSERT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgSentence);
    TPiboStringGrid* grid = Form->SentenceGrid;
    const auto checked = [grid, this] {
        QStringList texts;
        for (int r = 0; r < Form->SentenceIds.size(); ++r)
            if (grid->GetRowChecked(r))
                texts << grid->GetCells(3, r);
        return texts;
    };
    // The user checks "two" and "four", then deletes "one" and "three".
    for (int row : {1, 3})
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          TPiboStringGrid::CheckBoxRect(grid->CellRect(0, row)).center());
    ASSERT_EQ(checked(), (QStringList{"two", "four"}));
    Dialogs.QuestionAnswers = {true, true};
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Form->DeleteIconRect(grid->CellRect(5, 0)).center());
    Loaded();
    ASSERT_EQ(Form->SentenceIds.size(), 4);
    EXPECT_EQ(checked(), (QStringList{"two", "four"}));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Form->DeleteIconRect(grid->CellRect(5, 1)).center());
    Loaded();
    ASSERT_EQ(Form->SentenceIds.size(), 3);
    EXPECT_EQ(checked(), (QStringList{"two", "four"}));
    EXPECT_EQ(grid->GetCells(2, 2), QStringLiteral("(3)"));
    EXPECT_EQ(Dialogs.Questions.size(), 2);

    // 导出 writes the clips of exactly those two sentences.
    QTemporaryDir target;
    ChooseFolderWhenAsked(target.path());
    ClickCentre(Form->sbExport);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("导出MP3文件完成！")});
    const QStringList files = QDir(target.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QFile exported(target.filePath(files.at(i)));
        QFile clip(Clip(i == 0 ? 200 : 400));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly) && clip.open(QIODevice::ReadOnly));
        EXPECT_EQ(exported.readAll(), clip.readAll()) << files.at(i).toStdString();
    }
}

TEST_F(StudyRecordTest, TextCellsShowTheStartOfTheirSentence)
{
    const QString me = SystemPara.UserInfo.UserName;
    const QString longText =
        QStringLiteral("We are going to talk about the four seasons of the year and what people like to do in each");
    ASSERT_TRUE(AddStudySpeakRecord({me, At(1, 1), 1, 1, longText}));
    AddSentence(me, longText, QStringLiteral("我们要谈一谈一年的四个季节，以及人们在每个季节里喜欢做的事情，还有更多"));
    Open();
    for (const auto& [button, grid, col] : {std::tuple{Form->psbSpeak, Form->SpeakGrid, 5},
                                            std::tuple{Form->psbSentence, Form->SentenceGrid, 3},
                                            std::tuple{Form->psbSentence, Form->SentenceGrid, 4}}) {
        SCOPED_TRACE(col);
        if (button->ButtonEnabled())
            ClickCentre(button);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(col, 0).center());
        ProcessEvents();
        TInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor && editor->isVisible());
        ASSERT_EQ(editor->text(), grid->GetCells(col, 0));
        ASSERT_GT(editor->fontMetrics().horizontalAdvance(editor->text()), editor->width());
        EXPECT_EQ(editor->cursorPosition(), 0);
        EXPECT_LT(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8);
    }
}

// A picture of the program's resources as the grid draws it.
QImage DrawnPicture(const char* name, bool transparent)
{
    TBitmap picture;
    picture.LoadFromResourceName(QString::fromLatin1(name));
    picture.SetTransparent(transparent);
    return picture.DrawImage();
}

// Whether picture is drawn somewhere inside area of shot: every opaque
// pixel of it at one place.
bool ShowsPicture(const QImage& shot, const QRect& area, const QImage& picture)
{
    const QImage want = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage have = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = area.top(); y + want.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + want.width() <= area.right() + 1; ++x) {
            bool all = true;
            for (int py = 0; all && py < want.height(); ++py)
                for (int px = 0; all && px < want.width(); ++px) {
                    const QRgb p = want.pixel(px, py);
                    all = qAlpha(p) < 255 || (have.pixel(x + px, y + py) & 0xFFFFFF) == (p & 0xFFFFFF);
                }
            if (all)
                return true;
        }
    return false;
}

// The pixels of area in shot that have the given colour, give or take a
// little (the edges of drawn text).
int PixelsOf(const QImage& shot, const QRect& area, const QColor& color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 60)
                ++n;
        }
    return n;
}

// The speak and sentence pages, opened by clicking their menu buttons, show
// no cell editor until the learner clicks a text cell: the first columns
// show their pictures (delete, check box, play) and numbers, and the text
// column its text. A click on the text cell then opens the editor over that
// cell; another page and back, and it is gone again.
TEST_F(StudyRecordTest, PagesOpenWithoutACellEditorUntilATextCellIsClicked)
{
    const QString me = SystemPara.UserInfo.UserName;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(AddStudySpeakRecord({me, At(1 + i, 9), 4, 1000, QStringLiteral("Sentence number %1").arg(i + 1)}));
        AddSentence(me, QStringLiteral("Library sentence %1").arg(i + 1), QStringLiteral("第%1句").arg(i + 1));
    }
    Open();
    const QColor number = ToQColor(12812039);
    const auto noEditorShown = [this] {
        for (const TInplaceEdit* editor : Form->findChildren<TInplaceEdit*>())
            if (editor->isVisible())
                return false;
        return true;
    };
    const auto checkSpeak = [&] {
        TPiboStringGrid* grid = Form->SpeakGrid;
        ASSERT_TRUE(grid->isVisible());
        EXPECT_TRUE(noEditorShown());
        const QImage shot = grid->grab().toImage();
        const QPoint origin = grid->viewport()->mapTo(grid, QPoint(0, 0));
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(ShowsPicture(shot, grid->CellRect(0, row).translated(origin), DrawnPicture("DeleteBG", true)));
            EXPECT_GT(PixelsOf(shot, grid->CellRect(1, row).translated(origin), number), 5);
            EXPECT_GT(PixelsOf(shot, grid->CellRect(5, row).translated(origin), number), 20);
        }
    };
    const auto checkSentences = [&] {
        TPiboStringGrid* grid = Form->SentenceGrid;
        ASSERT_TRUE(grid->isVisible());
        EXPECT_TRUE(noEditorShown());
        const QImage shot = grid->grab().toImage();
        const QPoint origin = grid->viewport()->mapTo(grid, QPoint(0, 0));
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(ShowsPicture(shot, grid->CellRect(0, row).translated(origin),
                                     DrawnPicture("GridCheckBoxNotCheckedBG", false)));
            const TBitmap& wave = row == grid->Row() ? Form->imaWave1 : Form->imaWave;
            EXPECT_TRUE(ShowsPicture(shot, grid->CellRect(1, row).translated(origin), wave.DrawImage()));
            EXPECT_GT(PixelsOf(shot, grid->CellRect(2, row).translated(origin), ToQColor(433474)), 5);
            EXPECT_GT(PixelsOf(shot, grid->CellRect(3, row).translated(origin), Qt::black), 20);
        }
    };

    ClickCentre(Form->psbSpeak);
    ASSERT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgSpeak);
    checkSpeak();
    ClickCentre(Form->psbSentence);
    ASSERT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgSentence);
    checkSentences();

    // Asked for: the editor covers the clicked text cell.
    for (const auto& [button, grid, col] :
         {std::tuple{Form->psbSentence, Form->SentenceGrid, 3}, std::tuple{Form->psbSpeak, Form->SpeakGrid, 5}}) {
        SCOPED_TRACE(col);
        if (button->ButtonEnabled())
            ClickCentre(button);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(col, 1).center());
        ProcessEvents();
        TInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor && editor->isVisible());
        EXPECT_TRUE(grid->CellRect(col, 1).contains(editor->geometry().center()));
        EXPECT_EQ(editor->text(), grid->GetCells(col, 1));
    }
    // Another page and back: no editor until the next click.
    ClickCentre(Form->psbListen);
    ClickCentre(Form->psbSpeak);
    checkSpeak();
    ClickCentre(Form->psbSentence);
    checkSentences();
}

TEST_F(StudyRecordTest, TextColumnsEditInPlaceWithoutWritingBackAndIconsShowTheHand)
{
    const QString me = SystemPara.UserInfo.UserName;
    ASSERT_TRUE(AddTransferRecord({me, 2, 3, "50%", "Two words", At(1, 1), 4, "k"}));
    AddSentence(me, "one", QStringLiteral("一"));
    Open();
    Form->psbTransfer->PerformClick();
    TPiboStringGrid* grid = Form->TransferGrid;
    Click(grid->viewport(), grid->CellRect(5, 0).center());
    EXPECT_TRUE(grid->Options() & goEditing);
    EXPECT_TRUE(grid->EditorMode());
    Click(grid->viewport(), grid->CellRect(3, 0).center());
    EXPECT_FALSE(grid->Options() & goEditing);
    EXPECT_FALSE(grid->EditorMode());
    grid->SetCells(5, 0, QStringLiteral("changed"));
    Form->LoadPage(TFrmStudyRecord::pgTransfer);
    Loaded();
    EXPECT_EQ(grid->GetCells(5, 0), QStringLiteral("Two words"));
    EXPECT_EQ(Count("transferrecord"), 1);

    Form->psbSentence->PerformClick();
    TPiboStringGrid* sentences = Form->SentenceGrid;
    const auto cursorAt = [sentences](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), sentences->viewport()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sentences->viewport(), &move);
        return sentences->CursorShape();
    };
    EXPECT_EQ(cursorAt(Form->WaveIconRect(sentences->CellRect(1, 0)).center()), Qt::PointingHandCursor);
    EXPECT_EQ(cursorAt(Form->DeleteIconRect(sentences->CellRect(5, 0)).center()), Qt::PointingHandCursor);
    EXPECT_EQ(cursorAt(sentences->CellRect(3, 0).center()), Qt::ArrowCursor);
    EXPECT_EQ(cursorAt(TPiboStringGrid::CheckBoxRect(sentences->CellRect(0, 0)).center()), Qt::PointingHandCursor);
}

TEST_F(StudyRecordTest, ASavedSentencePlaysToTheDeviceAndOneWithoutAClipSaysSo)
{
    const QString me = SystemPara.UserInfo.UserName;
    AddSentence(me, "no clip", QStringLiteral("没有"));
    AddSentence(me, "with clip", QStringLiteral("有"), Clip(1000));
    Open();
    Form->psbSentence->PerformClick();

    ClickSentenceIcon(1, 0);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("没有可播放的音频！")});
    EXPECT_EQ(Form->DXAudioOut->GetOutputState(), aosIdle);

    Dialogs.Infos.clear();
    ClickSentenceIcon(1, 1);
    EXPECT_EQ(Form->SentenceGrid->Row(), 1);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Form->DXAudioOut->RunFailed()) << Form->DXAudioOut->LastErrorText().toStdString();
    // One second of 8 kHz 16-bit mono, give or take the encoder's padding.
    const QByteArray played = Sys.Played(0);
    EXPECT_GE(played.size(), 15000);
    EXPECT_LE(played.size(), 24000);
    EXPECT_EQ(Sys.OpenStreamCount(), 0);
}

TEST_F(StudyRecordTest, PlayingAnotherSentenceStopsTheOneThatPlays)
{
    const QString me = SystemPara.UserInfo.UserName;
    AddSentence(me, "long", QStringLiteral("长"), Clip(3000));
    AddSentence(me, "short", QStringLiteral("短"), Clip(500));
    Sys.SetAdvanceOnPosition(0);  // the first clip cannot end by itself
    Open();
    Form->PlaySentence(0);
    EXPECT_EQ(Form->DXAudioOut->GetOutputState(), aosBusy);

    Sys.SetAdvanceOnPosition(5);
    Sys.ClearPlayed();
    Form->PlaySentence(1);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Form->DXAudioOut->RunFailed());
    // Only the second clip played: half a second, not three.
    const QByteArray played = Sys.Played(0);
    EXPECT_GE(played.size(), 7000);
    EXPECT_LE(played.size(), 14000);
}

// An output whose stopped run never lets go (the device hangs in a call) is
// waited for only so long: the new sentence is refused with "播放音频失败！"
// and the clip the output still reads stays in place. Once the device comes
// back the output ends its run and the next click plays.
TEST_F(StudyRecordTest, AnOutputThatStaysBusyAfterItsStopRefusesTheNextClipAndKeepsTheFile)
{
    const QString me = SystemPara.UserInfo.UserName;
    AddSentence(me, "long", QStringLiteral("长"), Clip(3000));
    AddSentence(me, "short", QStringLiteral("短"), Clip(500));
    Sys.SetAdvanceOnPosition(0);  // the first clip cannot end by itself
    Open();
    Form->StopWait = 0;  // the bound runs out at the first pass of the wait
    const QString playing = ProgramFolder() + QStringLiteral("temp/PiboTempRecordSentence.mp3");

    // The output's worker asks the device for its position and never returns.
    Sys.HoldNextCall(TTestAudioCall::GetPosition);
    struct TRelease {
        TTestAudioSystem& System;
        ~TRelease() { System.ReleaseHold(); }
    } release{Sys};
    Form->PlaySentence(0);
    ASSERT_TRUE(Sys.WaitUntilHeld());
    const QByteArray first = [&playing] {
        QFile f(playing);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(first.isEmpty());

    Form->PlaySentence(1);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("播放音频失败！")});
    EXPECT_EQ(Form->DXAudioOut->GetOutputState(), aosBusy);
    QFile kept(playing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), first);
    kept.close();

    Sys.ReleaseHold();
    ASSERT_TRUE(WaitIdle());
    Dialogs.Infos.clear();
    Sys.SetAdvanceOnPosition(5);
    Sys.ClearPlayed();
    Form->PlaySentence(1);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Form->DXAudioOut->RunFailed()) << Form->DXAudioOut->LastErrorText().toStdString();
    const QByteArray played = Sys.Played(0);
    EXPECT_GE(played.size(), 7000);
    EXPECT_LE(played.size(), 14000);
}

TEST_F(StudyRecordTest, ExportWritesTheCheckedClipsUnderOneTimeStamp)
{
    const QString me = SystemPara.UserInfo.UserName;
    for (int i = 1; i <= 5; ++i)
        AddSentence(me, QStringLiteral("s%1").arg(i), QStringLiteral("句"), i == 2 ? QString() : Clip(300));
    Open();
    Form->psbSentence->PerformClick();

    Form->sbExportClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("请选择要导出的句子！")});

    QTemporaryDir target;
    for (const int row : {0, 3, 4})
        Form->SentenceGrid->SetRowChecked(row, true);
    Dialogs.Infos.clear();
    ChooseFolderWhenAsked(target.path());
    Form->sbExportClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("导出MP3文件完成！")});
    QStringList files = QDir(target.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    const QRegularExpression name(QStringLiteral("^Export_(\\d{14})_(\\d)\\.mp3$"));
    QStringList stamps, numbers;
    for (const QString& file : files) {
        const QRegularExpressionMatch match = name.match(file);
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        stamps << match.captured(1);
        numbers << match.captured(2);
    }
    EXPECT_EQ(numbers, (QStringList{"1", "4", "5"}));
    EXPECT_EQ(stamps.count(stamps.first()), 3);
    QFile exported(target.filePath(files.first()));
    QFile clip(Clip(300));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly) && clip.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), clip.readAll());

    // A checked row without a clip makes the export a failure, told with the
    // file it had no sound for.
    for (const QString& file : files)
        QFile::remove(target.filePath(file));
    Form->SentenceGrid->SetRowChecked(1, true);
    Dialogs.Infos.clear();
    ChooseFolderWhenAsked(target.path());
    Form->sbExportClick();
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    const QRegularExpression told(QStringLiteral("^导出MP3文件失败！\n") + QRegularExpression::escape(target.path()) +
                                  QStringLiteral("/Export_\\d{14}_2\\.mp3（没有可播放的音频）$"));
    EXPECT_TRUE(told.match(Dialogs.Infos[0]).hasMatch()) << Dialogs.Infos[0].toStdString();
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 3);
}

// Exported onto a disk with more room than 64 KiB but less than the clip
// needs, then onto the same disk mounted read-only: the failure names the
// file and says why, and leaves nothing behind.
TEST_F(StudyRecordTest, AnExportOntoAFullOrReadOnlyDiskSaysWhy)
{
    const QString me = SystemPara.UserInfo.UserName;
    const QString clip = Clip(16000);
    ASSERT_GT(QFileInfo(clip).size(), 110 * 1024);
    AddSentence(me, QStringLiteral("a long one"), QStringLiteral("长句"), clip);
    Open();
    ClickCentre(Form->psbSentence);
    Form->SentenceGrid->SetRowChecked(0, true);
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    TSmallDisk disk(target.path(), 1024);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    ASSERT_TRUE(disk.LeaveFree(100 * 1024));
    const auto exportTold = [&](int error) {
        Dialogs.Infos.clear();
        ChooseFolderWhenAsked(target.path());
        ClickCentre(Form->sbExport);
        ASSERT_EQ(Dialogs.Infos.size(), 1);
        const QRegularExpression told(QStringLiteral("^导出MP3文件失败！\n") +
                                      QRegularExpression::escape(target.path()) +
                                      QStringLiteral("/Export_\\d{14}_1\\.mp3（") +
                                      QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(error))) +
                                      QStringLiteral("）$"));
        EXPECT_TRUE(told.match(Dialogs.Infos[0]).hasMatch()) << Dialogs.Infos[0].toStdString();
        EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral(".filler")});
    };
    {
        SCOPED_TRACE("full");
        exportTold(ENOSPC);
    }
    {
        SCOPED_TRACE("read-only");
        ASSERT_TRUE(disk.MakeReadOnly());
        exportTold(EROFS);
    }
}

TEST_F(StudyRecordTest, TheMainWindowCreatesItByName)
{
    RegisterStudyScreens();
    std::unique_ptr<TForm> form(CreateRegisteredForm(QStringLiteral("FrmStudyRecord"), nullptr));
    EXPECT_NE(qobject_cast<TFrmStudyRecord*>(form.get()), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Years of records: the rows come in steps after the window shows
// ---------------------------------------------------------------------------

namespace {

// Fills the current user's pages, each record's time a minute after the
// one before, in one transaction: dictation, speak and translation rows and
// sentences; another user's rows between them.
void FillRecords(int listen, int speak, int transfer, int sentences)
{
    const QString me = SystemPara.UserInfo.UserName;
    QSqlDatabase db = DataInterface->Connection();
    ASSERT_TRUE(db.transaction());
    const QDateTime start(QDate(2025, 1, 1), QTime(7, 0));
    const int most = std::max({listen, speak, transfer, sentences});
    for (int i = 0; i < most; ++i) {
        const QDateTime at = start.addSecs(60 * i);
        for (const QString& user : {me, Other}) {
            if (i < listen) {
                ASSERT_TRUE(AddSingleDictateRecord(
                    {user, QStringLiteral("%1%").arg(i % 101), at, i, "k" + QString::number(i)}));
            }
            if (i < speak) {
                ASSERT_TRUE(AddStudySpeakRecord({user, at, i % 60, 1000 + i, "said " + QString::number(i)}));
            }
            if (i < transfer) {
                ASSERT_TRUE(AddTransferRecord({user, i % 9, i % 7, "50%", "sentence " + QString::number(i), at, i,
                                               QStringLiteral("第%1课").arg(i)}));
            }
            if (i < sentences) {
                TSentenceList sentence;
                sentence.Name = user;
                sentence.FileName = QStringLiteral("第一课.wav");
                sentence.English = "english " + QString::number(i);
                sentence.China = QStringLiteral("中文%1").arg(i);
                sentence.OperateTime = at;
                ASSERT_TRUE(AddSentenceList(sentence));
            }
        }
    }
    ASSERT_TRUE(db.commit());
}

// Every row of every page as FillRecords made them: newest first, and the
// sentences in the order they were kept; ids are the current user's, who
// writes first of each pair.
void ExpectEveryRow(const TFrmStudyRecord& form, int listen, int speak, int transfer, int sentences)
{
    const QDateTime start(QDate(2025, 1, 1), QTime(7, 0));
    const auto time = [&start](int i) { return start.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    ASSERT_EQ(form.ListenIds.size(), listen);
    ASSERT_EQ(ShownRows(form.ListenGrid), listen);
    for (int r = 0; r < listen; ++r) {
        const int i = listen - 1 - r;
        ASSERT_EQ(Row(form.ListenGrid, r), (QStringList{QString::number(r + 1), time(i), QString::number(i),
                                                         QStringLiteral("%1%").arg(i % 101), "k" + QString::number(i)}))
            << "dictation row " << r;
        ASSERT_EQ(form.ListenIds.at(r), 2 * i + 1) << r;
    }
    ASSERT_EQ(form.SpeakIds.size(), speak);
    ASSERT_EQ(ShownRows(form.SpeakGrid), speak);
    for (int r = 0; r < speak; ++r) {
        const int i = speak - 1 - r;
        ASSERT_EQ(Row(form.SpeakGrid, r), (QStringList{QString::number(r + 1), time(i), QString::number(1000 + i),
                                                        QString::number(i % 60), "said " + QString::number(i)}))
            << "speak row " << r;
    }
    ASSERT_EQ(form.TransferIds.size(), transfer);
    ASSERT_EQ(ShownRows(form.TransferGrid), transfer);
    for (int r = 0; r < transfer; ++r) {
        const int i = transfer - 1 - r;
        ASSERT_EQ(Row(form.TransferGrid, r),
                  (QStringList{QString::number(r + 1), QString::number(i % 9), QString::number(i % 7), "50%",
                               "sentence " + QString::number(i), time(i), QStringLiteral("第%1课").arg(i),
                               QString::number(i)}))
            << "translation row " << r;
    }
    ASSERT_EQ(form.SentenceIds.size(), sentences);
    ASSERT_EQ(ShownRows(form.SentenceGrid), sentences);
    for (int r = 0; r < sentences; ++r) {
        ASSERT_EQ(Row(form.SentenceGrid, r, 2), (QStringList{QStringLiteral("(%1)").arg(r + 1), "english " + QString::number(r),
                                                              QStringLiteral("中文%1").arg(r), ""}))
            << "sentence row " << r;
        ASSERT_EQ(form.SentenceIds.at(r), 2 * r + 1) << r;
    }
    const auto width = [](int rows, int wide) { return rows < 12 ? wide : wide - 17; };
    // On a screen narrower than the window's design the text column gives
    // up what the window lacks.
    const int less = LessWidthOf(form);
    EXPECT_EQ(form.ListenGrid->ColWidths(5), width(listen, 274) - less);
    EXPECT_EQ(form.SpeakGrid->ColWidths(5), width(speak, 274) - less);
    EXPECT_EQ(form.TransferGrid->ColWidths(8), width(transfer, 62));
    EXPECT_EQ(form.SentenceGrid->ColWidths(4), width(sentences, 236));
}

// The rows of a table as another program sees them: through a connection of
// its own, which sees only what is committed.
int CommittedCount(const QString& table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("elsewhere"));
        db.setDatabaseName(TDataInterface::DatabaseFile());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("select count(*) from ") + table) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("elsewhere"));
    return count;
}

// A click as the window system delivers it: queued, handled when the event
// loop comes to it.
void PostClick(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(widget, new QMouseEvent(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                                                            Qt::LeftButton, buttons, Qt::NoModifier));
    }
}

// The window is painted before its rows are in, and between the steps that
// bring them a timer ticks and a click on a page's button opens the page.
TEST_F(StudyRecordTest, TheWindowShowsAtOnceAndAnswersWhileItsRowsCome)
{
    constexpr int Many = 2000;
    FillRecords(Many, 300, Many, 100);
    const int all = 2 * Many + 300 + 100;
    const auto loaded = [this] {
        return int(Form->ListenIds.size() + Form->SpeakIds.size() + Form->TransferIds.size() + Form->SentenceIds.size());
    };
    // The window's thread runs in short turns while the rows come, and gets
    // its own back after (a system that keeps none reads back none).
    const unsigned long long turn = ThreadSliceNs();
    const bool turns = turn != 0 && ::sched_getscheduler(0) == SCHED_OTHER;
    Form = std::make_unique<TFrmStudyRecord>();
    Form->LoadStepRows = 50;
    // The rows in when the window is first painted.
    struct TFirstPaint : QObject {
        std::function<int()> Loaded;
        int Rows = -1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && Rows < 0)
                Rows = Loaded();
            return false;
        }
    } firstPaint;
    firstPaint.Loaded = loaded;
    Form->installEventFilter(&firstPaint);
    Form->show();
    EXPECT_EQ(loaded(), 0);
    ASSERT_TRUE(Form->Loading());
    ASSERT_TRUE(WaitFor([&] { return firstPaint.Rows >= 0; }));
    EXPECT_LT(firstPaint.Rows, all);

    // The rows come from a reader thread: the timer ticks between the steps
    // that write them, once the first are in.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (loaded() > firstPaint.Rows && Form->Loading())
            ++ticks;
    });
    tick.start(0);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 5; }));
    EXPECT_TRUE(Form->Loading());
    if (turns) {
        EXPECT_EQ(ThreadSliceNs(), TShortTurns::SliceNs);
    }

    // The learner opens the translation page while its rows still come.
    PostClick(Form->psbTransfer);
    ASSERT_TRUE(WaitFor([&] { return Form->nbMain->currentIndex() == TFrmStudyRecord::pgTransfer; }));
    EXPECT_TRUE(Form->Loading());
    EXPECT_LT(loaded(), all);
    EXPECT_EQ(Form->labButtonTitle->text(), QStringLiteral("翻译训练"));
    Loaded();
    tick.stop();
    EXPECT_EQ(ThreadSliceNs(), turn);
    ExpectEveryRow(*Form, Many, 300, Many, 100);
}

// However the steps cut the rows (one row a step, a few, or as many as the
// time allows), across the twelve rows that narrow the last column, each
// page ends with its rows right; a page opened midway loads on first.
TEST_F(StudyRecordTest, EveryRowArrivesRightWhateverTheSteps)
{
    FillRecords(30, 11, 25, 12);
    for (const int stepRows : {1, 7, 0}) {
        SCOPED_TRACE(stepRows);
        Form = std::make_unique<TFrmStudyRecord>();
        Form->LoadStepRows = stepRows;
        Form->show();
        if (stepRows == 1) {
            ASSERT_TRUE(WaitFor([this] { return Form->ListenIds.size() >= 3; }));
            PostClick(Form->psbSentence);
            ASSERT_TRUE(WaitFor([this] { return Form->nbMain->currentIndex() == TFrmStudyRecord::pgSentence; }));
            // The sentences come before the rest of the dictation page.
            ASSERT_TRUE(WaitFor([this] { return Form->SentenceIds.size() == 12 || !Form->Loading(); }));
            EXPECT_LT(Form->ListenIds.size(), 30);
        }
        Loaded();
        ExpectEveryRow(*Form, 30, 11, 25, 12);
        // The first row of the dictation and sentence pages is current.
        EXPECT_EQ(Form->ListenGrid->Row(), 0);
        EXPECT_EQ(Form->SentenceGrid->Row(), 0);
        EXPECT_EQ(Form->SentenceGrid->Col(), 3);
        Form.reset();
    }
}

// A row deleted while its page still loads is the row asked about; the page
// loads again without it. Closing the window while rows come leaves nothing
// behind that runs on.
TEST_F(StudyRecordTest, DeletingOrClosingWhileRowsComeIsSafe)
{
    constexpr int Many = 600;
    FillRecords(Many, Many, Many, Many);

    // Closed by its close button halfway and freed: nothing runs on, and
    // the same records open again, whole.
    Form = std::make_unique<TFrmStudyRecord>();
    Form->LoadStepRows = 20;
    Form->show();
    ASSERT_TRUE(WaitFor([this] { return Form->ListenIds.size() + Form->TransferIds.size() >= 100; }));
    ASSERT_TRUE(Form->Loading());
    ClickCentre(Form->psbClose);
    EXPECT_FALSE(Form->isVisible());
    Form.reset();
    ProcessEvents();
    Open();
    ExpectEveryRow(*Form, Many, Many, Many, Many);
    Form.reset();

    Form = std::make_unique<TFrmStudyRecord>();
    Form->LoadStepRows = 20;
    Form->show();
    ASSERT_TRUE(WaitFor([this] { return Form->ListenIds.size() >= 40; }));
    ASSERT_LT(Form->ListenIds.size(), Many);
    const qint64 asked = DeleteFourthDictationRow();
    const TPiboStringGrid* grid = Form->ListenGrid;
    // Committed at once, though other pages were still being read.
    EXPECT_EQ(CommittedCount(QStringLiteral("singledictaterecord")), 2 * Many - 1);
    EXPECT_TRUE(Form->Loading());
    Loaded();
    EXPECT_FALSE(Form->ListenIds.contains(asked));
    EXPECT_EQ(Count("singledictaterecord"), 2 * Many - 1);
    ASSERT_EQ(Form->ListenIds.size(), Many - 1);
    ASSERT_EQ(ShownRows(grid), Many - 1);
    for (int r = 0; r < Many - 1; ++r) {
        const int i = r < 3 ? Many - 1 - r : Many - 2 - r;
        ASSERT_EQ(Form->ListenIds.at(r), 2 * i + 1) << r;
        ASSERT_EQ(grid->GetCells(1, r), QString::number(r + 1)) << r;
        ASSERT_EQ(grid->GetCells(5, r), "k" + QString::number(i)) << r;
    }
}

// Every page's reader held in its first step, as while SQLite sorts a page of
// years of records: the window ticks, a page's button opens its page, and no
// row shows; released, every row comes in order.
TEST_F(StudyRecordTest, TheWindowAnswersWhileThePagesAreSorted)
{
    FillRecords(200, 100, 200, 30);
    Form = std::make_unique<TFrmStudyRecord>();
    Form->HoldReads = true;
    Form->show();
    ASSERT_TRUE(WaitFor([this] { return Form->ReadsHeld(); }));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(0);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }));
    PostClick(Form->psbTransfer);
    ASSERT_TRUE(WaitFor([this] { return Form->nbMain->currentIndex() == TFrmStudyRecord::pgTransfer; }));
    EXPECT_EQ(Form->labButtonTitle->text(), QStringLiteral("翻译训练"));
    EXPECT_TRUE(Form->Loading());
    EXPECT_TRUE(Form->ReadsHeld());
    for (const TPiboStringGrid* grid : {Form->ListenGrid, Form->SpeakGrid, Form->TransferGrid, Form->SentenceGrid})
        EXPECT_EQ(ShownRows(grid), 0);
    EXPECT_TRUE(Form->TransferIds.isEmpty());
    tick.stop();

    Form->ReleaseReads();
    Loaded();
    ExpectEveryRow(*Form, 200, 100, 200, 30);
    EXPECT_EQ(Form->nbMain->currentIndex(), TFrmStudyRecord::pgTransfer);
}

// A delete while pages are being read, their readers held with their
// statements open (a read left open holds the file: the commit would wait
// and fail): the readers stop, the delete commits at once, and the pages are
// read again. Closed and freed while its readers are held, the window leaves
// the file free.
TEST_F(StudyRecordTest, ADeleteOrACloseDuringTheReadsWaitsForNoRead)
{
    constexpr int Many = 300;
    FillRecords(Many, Many, Many, Many);
    Open();
    Form->HoldReads = true;
    Form->LoadPage(TFrmStudyRecord::pgTransfer);
    Form->LoadPage(TFrmStudyRecord::pgSentence);
    ASSERT_TRUE(WaitFor([this] { return Form->ReadsHeld(); }));
    const qint64 asked = DeleteFourthDictationRow();
    const TPiboStringGrid* grid = Form->ListenGrid;
    EXPECT_EQ(CommittedCount(QStringLiteral("singledictaterecord")), 2 * Many - 1);
    // Read again, held again: the dictation page too.
    ASSERT_TRUE(WaitFor([this] { return Form->ReadsHeld(); }));
    Form->ReleaseReads();
    Loaded();
    EXPECT_FALSE(Form->ListenIds.contains(asked));
    ASSERT_EQ(Form->ListenIds.size(), Many - 1);
    ASSERT_EQ(ShownRows(grid), Many - 1);
    for (int r = 0; r < Many - 1; ++r) {
        const int i = r < 3 ? Many - 1 - r : Many - 2 - r;
        ASSERT_EQ(Form->ListenIds.at(r), 2 * i + 1) << r;
        ASSERT_EQ(grid->GetCells(5, r), "k" + QString::number(i)) << r;
    }
    ASSERT_EQ(Form->TransferIds.size(), Many);
    EXPECT_EQ(Form->TransferGrid->GetCells(5, Many - 1), QStringLiteral("sentence 0"));
    ASSERT_EQ(Form->SentenceIds.size(), Many);
    EXPECT_EQ(Form->SentenceGrid->GetCells(3, Many - 1), QStringLiteral("english %1").arg(Many - 1));
    Form.reset();

    Form = std::make_unique<TFrmStudyRecord>();
    Form->HoldReads = true;
    Form->show();
    ASSERT_TRUE(WaitFor([this] { return Form->ReadsHeld(); }));
    ClickCentre(Form->psbClose);
    EXPECT_FALSE(Form->isVisible());
    Form.reset();
    const QString me = SystemPara.UserInfo.UserName;
    ASSERT_TRUE(AddSingleDictateRecord({me, "1%", At(1, 1), 1, "after"}));
    EXPECT_EQ(CommittedCount(QStringLiteral("singledictaterecord")), 2 * Many);
}

// Each page holds what a plain query of its records on the program's own
// connection reads, row by row and cell by cell, over values of every kind:
// texts in Chinese and beyond the BMP, long, empty and NULL; numbers large,
// negative and NULL; times of the stored shape, with a space, out of range,
// not times at all; rows of the same time, whose order SQLite chooses; more
// rows than the reader's first block.
TEST_F(StudyRecordTest, EveryPageHoldsWhatAPlainQueryReads)
{
    const QString me = SystemPara.UserInfo.UserName;
    // Stored time, and as a page shows it.
    const QList<QPair<QVariant, QString>> times = {
        {QStringLiteral("2026-03-05T13:04:05.789"), QStringLiteral("2026-03-05 13:04:05")},
        {QStringLiteral("2026-03-05 13:04:05"), QStringLiteral("2026-03-05 13:04:05")},
        {QStringLiteral("2025-12-31T23:59:59.000"), QStringLiteral("2025-12-31 23:59:59")},
        {QStringLiteral("2026-02-30T10:00:00.000"), QString()},
        {QStringLiteral("yesterday"), QString()},
        {QStringLiteral(""), QString()},
        {QVariant(), QString()},
    };
    const QList<QVariant> texts = {QStringLiteral("第一课-谈季节"), QStringLiteral("plain text"),
                                   QStringLiteral("😀 𠀀𪚥 beyond"), QString(400, u'长') + QStringLiteral("尾"),
                                   QStringLiteral(""), QVariant(), QStringLiteral("tab\there, line\nthere")};
    const QList<QVariant> numbers = {QVariant(61), QVariant(qint64(9007199254740993)), QVariant(-42), QVariant(),
                                     QVariant(0)};
    QSqlDatabase db = DataInterface->Connection();
    ASSERT_TRUE(db.transaction());
    QSqlQuery listen(db), speak(db), transfer(db), sentence(db);
    ASSERT_TRUE(listen.prepare(QStringLiteral("insert into singledictaterecord (name, accuracy, kejianname, "
                                              "dictatetime, costtime) values (?, ?, ?, ?, ?)")));
    ASSERT_TRUE(speak.prepare(QStringLiteral("insert into studyspeakrecord (name, recordtime, costtime, "
                                             "recordfilesize, content) values (?, ?, ?, ?, ?)")));
    ASSERT_TRUE(transfer.prepare(QStringLiteral("insert into transferrecord (name, wordcount, movecount, accuracy, "
                                                "sentence, endtime, costtime, kejianname) values (?, ?, ?, ?, ?, ?, ?, ?)")));
    ASSERT_TRUE(sentence.prepare(QStringLiteral("insert into sentencelist (name, filename, english, china, "
                                                "operatetime) values (?, ?, ?, ?, ?)")));
    constexpr int Rows = 150;
    for (int i = 0; i < Rows; ++i) {
        const QString user = i % 4 == 3 ? Other : me;
        const QVariant time = times.at(i % times.size()).first;
        const QVariant text = texts.at(i % texts.size());
        const QVariant other = texts.at((i + 3) % texts.size());
        const QVariant number = numbers.at(i % numbers.size());
        for (const auto& [query, values] :
             {std::pair{&listen, QVariantList{user, QStringLiteral("%1%").arg(i), text, time, number}},
              std::pair{&speak, QVariantList{user, time, number, numbers.at((i + 1) % numbers.size()), text}},
              std::pair{&transfer, QVariantList{user, number, i, other, text, time, numbers.at((i + 2) % numbers.size()),
                                                other}},
              std::pair{&sentence, QVariantList{user, QStringLiteral("第一课.wav"), text, other, time}}}) {
            for (const QVariant& value : values)
                query->addBindValue(value);
            ASSERT_TRUE(query->exec()) << query->lastError().text().toStdString();
        }
    }
    ASSERT_TRUE(db.commit());

    Open();
    const struct {
        const char* Sql;
        TPiboStringGrid* Grid;
        const TRecordIds& Ids;
        int NumberCol;
        bool Parenthesised;
        QList<int> Cols;
        int TimeValue;
    } pages[] = {
        {"select id, dictatetime, costtime, accuracy, kejianname from singledictaterecord where name=? "
         "order by dictatetime desc",
         Form->ListenGrid, Form->ListenIds, 1, false, {2, 3, 4, 5}, 1},
        {"select id, recordtime, recordfilesize, costtime, content from studyspeakrecord where name=? "
         "order by recordtime desc",
         Form->SpeakGrid, Form->SpeakIds, 1, false, {2, 3, 4, 5}, 1},
        {"select id, wordcount, movecount, accuracy, sentence, endtime, kejianname, costtime from transferrecord "
         "where name=? order by endtime desc",
         Form->TransferGrid, Form->TransferIds, 1, false, {2, 3, 4, 5, 6, 7, 8}, 5},
        {"select id, english, china from sentencelist where name=? order by id", Form->SentenceGrid,
         Form->SentenceIds, 2, true, {3, 4}, -1},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.Sql);
        QSqlQuery plain(db);
        ASSERT_TRUE(plain.prepare(QString::fromUtf8(page.Sql)));
        plain.addBindValue(me);
        ASSERT_TRUE(plain.exec()) << plain.lastError().text().toStdString();
        int r = 0;
        for (; plain.next(); ++r) {
            ASSERT_LT(r, page.Ids.size());
            ASSERT_EQ(page.Ids.at(r), plain.value(0).toLongLong()) << r;
            const QString number = QString::number(r + 1);
            ASSERT_EQ(page.Grid->GetCells(page.NumberCol, r), page.Parenthesised ? u'(' + number + u')' : number);
            for (int v = 1; v <= page.Cols.size(); ++v) {
                QString expected = plain.value(v).toString();
                if (v == page.TimeValue) {
                    const auto shape = std::find_if(times.begin(), times.end(), [&](const auto& time) {
                        return time.first.isNull() ? plain.value(v).isNull()
                                                   : !plain.value(v).isNull() && time.first == plain.value(v);
                    });
                    ASSERT_NE(shape, times.end()) << r;
                    expected = shape->second;
                }
                ASSERT_EQ(page.Grid->GetCells(page.Cols.at(v - 1), r), expected) << "row " << r << " value " << v;
            }
        }
        EXPECT_EQ(r, page.Ids.size());
        EXPECT_EQ(r, Rows - Rows / 4);
        EXPECT_EQ(ShownRows(page.Grid), r);
    }
}

// Rows that cannot be written (an error raised as a row is written, as a
// memory gone short raises one) end that page's load as a failed read does:
// the page keeps the rows before, the other pages load whole, and the
// learner is told in one box, also when a second page fails while it is up
// (before, the error was passed over in silence, and each failing read put a
// box over the last). A failure after the box has closed is told again.
TEST_F(StudyRecordTest, PagesThatFailAreToldInOneBoxAndKeepTheirRowsBefore)
{
    FillRecords(30, 11, 25, 12);
    Form = std::make_unique<TFrmStudyRecord>();
    Form->LoadStepRows = 2;
    Form->BeforeRow = [](TFrmStudyRecord::TPage page, int row) {
        if ((page == TFrmStudyRecord::pgListen && row == 3) || (page == TFrmStudyRecord::pgTransfer && row == 4))
            throw std::bad_alloc();
    };
    // The box is answered once every page has done: meanwhile the second
    // page fails too.
    int loadingAtBox = -1;
    Dialogs.OnInfo = [&](const QString&) {
        if (loadingAtBox < 0) {
            loadingAtBox = Form->Loading() ? 1 : 0;
            EXPECT_TRUE(WaitFor([this] { return !Form->Loading(); }));
        }
    };
    Form->show();
    ProcessEvents();
    Loaded();
    ASSERT_TRUE(WaitFor([this] { return !Dialogs.Infos.isEmpty(); }));
    ProcessEvents();
    EXPECT_EQ(Dialogs.Infos, QStringList{TFrmStudyRecord::ReadFailureText});
    EXPECT_EQ(loadingAtBox, 1) << "every page had done before the first failure was told";
    EXPECT_EQ(Form->ListenIds.size(), 3);
    EXPECT_EQ(ShownRows(Form->ListenGrid), 3);
    EXPECT_EQ(Form->TransferIds.size(), 4);
    EXPECT_EQ(ShownRows(Form->TransferGrid), 4);
    EXPECT_EQ(Form->SpeakIds.size(), 11);
    EXPECT_EQ(Form->SentenceIds.size(), 12);

    Dialogs.Infos.clear();
    Form->LoadPage(TFrmStudyRecord::pgListen);
    Loaded();
    ASSERT_TRUE(WaitFor([this] { return !Dialogs.Infos.isEmpty(); }));
    EXPECT_EQ(Dialogs.Infos, QStringList{TFrmStudyRecord::ReadFailureText});
}

// A read that fails part-way (a damaged page of the database file, in the
// middle of the sentences) leaves the page with the rows before it, in
// order, and says so once; the other pages load whole.
TEST_F(StudyRecordTest, AReadThatFailsPartWaySaysSoAndKeepsTheRowsThatCame)
{
    constexpr int Sentences = 3000;
    FillRecords(20, 0, 0, Sentences);
    // Only the sentences fill many pages, written in order at the file's
    // end: a leaf page of a table (type 13) two thirds in is one of theirs.
    const QString file = TDataInterface::DatabaseFile();
    DataInterface->Close();
    QFile db(file);
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    QByteArray bytes = db.readAll();
    ASSERT_GE(bytes.size(), 100);
    int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    if (pageSize == 1)
        pageSize = 65536;
    const int pages = int(bytes.size() / pageSize);
    ASSERT_GT(pages, 30);
    int damaged = -1;
    for (int page = pages * 2 / 3; page < pages && damaged < 0; ++page)
        if (uchar(bytes[qsizetype(page) * pageSize]) == 13)
            damaged = page;
    ASSERT_GE(damaged, 0);
    // No valid page type: SQLite reports the file damaged when it comes to it.
    ASSERT_TRUE(db.seek(qint64(damaged) * pageSize));
    ASSERT_EQ(db.write(QByteArray(16, char(0x7F))), 16);
    db.close();
    ASSERT_TRUE(DataInterface->Connect());

    Open();
    ASSERT_TRUE(WaitFor([this] { return !Dialogs.Infos.isEmpty(); }));
    ProcessEvents();
    EXPECT_EQ(Dialogs.Infos, QStringList{TFrmStudyRecord::ReadFailureText});
    EXPECT_GT(Form->SentenceIds.size(), 0);
    EXPECT_LT(Form->SentenceIds.size(), Sentences);
    ASSERT_EQ(ShownRows(Form->SentenceGrid), Form->SentenceIds.size());
    for (int r = 0; r < Form->SentenceIds.size(); ++r) {
        ASSERT_EQ(Form->SentenceIds.at(r), 2 * r + 1) << r;
        ASSERT_EQ(Form->SentenceGrid->GetCells(3, r), "english " + QString::number(r)) << r;
    }
    EXPECT_EQ(Form->ListenIds.size(), 20);
    EXPECT_EQ(ShownRows(Form->ListenGrid), 20);
}

}  // namespace
