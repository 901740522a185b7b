// A study screen makes its player and fills itself at its first show. The
// main window hides a screen it switches away from and shows it again when
// the learner comes back: shown again, the screen keeps what its first show
// made (one player, the same one) and is not filled anew. The study records
// keep their grids the same way.

#include "ScreensTestSupport.h"

#include "UFrmStudyRecord.h"
#include "UPiboAudioPlay.h"
#include "UPiboStringGrid.h"
#include "UStudyScreen.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FirstShow : public TScreenTest {
protected:
    void FreeScreen() override
    {
        Screen.reset();
        Record.reset();
    }
    // Hidden, then shown again, as the main window does on a switch.
    static void ShowAgain(QWidget* form)
    {
        form->hide();
        ProcessEvents();
        form->show();
        ProcessEvents();
    }

    std::unique_ptr<TForm> Screen;
    std::unique_ptr<TFrmStudyRecord> Record;
};

TEST_F(FirstShow, AStudyScreenShownAgainKeepsItsPlayer)
{
    RegisterStudyScreens();
    const QString wav = Env.File(QStringLiteral("media/lesson.wav"));
    WriteToneLesson(wav, {600, 600, 600});
    // One screen of each kind: dictation (single and free), the sentence
    // list, translation and the courseware maker.
    for (const char* name : {"FrmSingleSentence", "FrmFreeSentence", "FrmBrowseRecite", "FrmTranslateTrain",
                             "FrmWordMake"}) {
        SCOPED_TRACE(name);
        Screen.reset(CreateRegisteredForm(QString::fromLatin1(name), nullptr));
        TStudyScreen* screen = AsStudyScreen(Screen.get());
        ASSERT_NE(screen, nullptr);
        screen->SetMediaFile(wav);
        Screen->resize(900, 600);
        Screen->show();
        ProcessEvents();
        const QList<TPiboAudioPlay*> players = Screen->findChildren<TPiboAudioPlay*>();
        ASSERT_EQ(players.size(), 1);
        ASSERT_EQ(players.front()->Count(), 3);
        const QPointer<TPiboAudioPlay> player = players.front();

        ShowAgain(Screen.get());
        ShowAgain(Screen.get());
        EXPECT_EQ(Screen->findChildren<TPiboAudioPlay*>(), players);
        ASSERT_FALSE(player.isNull());
        EXPECT_EQ(player->FileName(), wav);
        EXPECT_EQ(player->Count(), 3);
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
        Screen.reset();
        ProcessEvents();
    }
}

TEST_F(FirstShow, TheStudyRecordsShownAgainKeepTheirGrids)
{
    Record = std::make_unique<TFrmStudyRecord>();
    Record->show();
    ProcessEvents();
    const QList<TPiboStringGrid*> grids = Record->findChildren<TPiboStringGrid*>();
    ASSERT_EQ(grids.size(), 4);
    ASSERT_NE(Record->ListenGrid, nullptr);
    TPiboStringGrid* const listen = Record->ListenGrid;

    ShowAgain(Record.get());
    EXPECT_EQ(Record->findChildren<TPiboStringGrid*>(), grids);
    EXPECT_EQ(Record->ListenGrid, listen);
}

}  // namespace
