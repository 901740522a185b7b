// The video courseware maker through its real widgets, on a three-second
// clip played through the media graph: F9 twice a line, the add button
// filling an open end tag, the tags beside their lines, audition to the end
// tag, the ".srt" and the unzipped package written at save (a failed
// save told with its file and reason, keeping the old package), a failed
// load leaving no file, a file of another kind refused, and a teacher's whole
// session.

#include "Mp3Fixtures.h"
#include "ScaleSupport.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"
#include "WordMakeTestSupport.h"

#include "UCommonFun.h"
#include "SubtitleText.h"
#include "UDataOperaterFun.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmVWordMake.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "VideoFixtures.h"

#include "editing/RDERDData.h"
#include "RichDocControls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Five cues over the three coloured seconds.
const QByteArray FiveCues("1\r\n00:00:00,000 --> 00:00:00,500\r\nOne\r\n一\r\n\r\n"
                          "2\r\n00:00:00,500 --> 00:00:01,000\r\nTwo\r\n二\r\n\r\n"
                          "3\r\n00:00:01,000 --> 00:00:01,500\r\nThree\r\n三\r\n\r\n"
                          "4\r\n00:00:01,500 --> 00:00:02,000\r\nFour\r\n四\r\n\r\n"
                          "5\r\n00:00:02,000 --> 00:00:03,000\r\nFive\r\n五\r\n\r\n");

void ClickVideoMaker(QWidget* widget)
{
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    ProcessEvents();
}

QString SrtTag(const char* time)
{
    return QLatin1Char('[') + QLatin1String(time) + QLatin1Char(']');
}

class VWordMake : public TScreenTest {
protected:
    void SetUp() override
    {
        TScreenTest::SetUp();
        LetVideosPlay();
        SystemPara.FilePath.clear();
        ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("media"))));
        Source = Env.File(QStringLiteral("media/a.wmv"));
        ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.wmv")), Source));
        // The main window's tree, as far as the maker touches it.
        auto* root = new QTreeWidgetItem(&Library, QStringList{QStringLiteral("视频课件")});
        TTreeNodeData data;
        data.IsVideo = true;
        data.Path = Env.File(QStringLiteral("video"));
        SetTreeNodeData(root, data);
    }
    void TearDown() override
    {
        TScreenTest::TearDown();
        SystemPara.FilePath.clear();
    }
    void FreeScreen() override { Maker.reset(); }

    // The maker shown on an empty video (as the main window shows it), the
    // clip then opened with the open button.
    void Open(const QByteArray& subtitle = FiveCues)
    {
        if (!subtitle.isEmpty())
            Env.Write(QStringLiteral("media/a.srt"), subtitle);
        Maker = std::make_unique<TFrmVWordMake>();
        Maker->SetLibraryTree(&Library);
        Maker->resize(900, 700);
        Maker->show();
        ProcessEvents();
        QApplication::setActiveWindow(Maker.get());
        Dialogs.Files << Source;
        ClickVideoMaker(Maker->ppsbOpen);
        ASSERT_EQ(Dialogs.FileFilters.value(0), QStringLiteral("视频(*.avi,*.asf,*.wmv) (*.avi *.asf *.wmv)|avi(*.avi) (*.avi)|asf(*.asf) (*.asf)|wmv(*.wmv) (*.wmv)"));
        ASSERT_NE(Maker->Player(), nullptr);
        ASSERT_EQ(Maker->MediaFile(), Env.File(QStringLiteral("temp/a.wmv")));
        ASSERT_EQ(SystemPara.FilePath, Source);
        // The video's subtitle, loaded with its button.
        if (!subtitle.isEmpty()) {
            Dialogs.Files << Env.File(QStringLiteral("media/a.srt"));
            ClickVideoMaker(Maker->ppsbLoadLrc);
            ASSERT_EQ(Dialogs.FileFilters.value(1), QStringLiteral("视频字幕文件(*.srt,*.psrt) (*.srt *.psrt)"));
            ASSERT_TRUE(Dialogs.Infos.isEmpty());
        }
        QApplication::setActiveWindow(Maker.get());
        Maker->rdeEdit->setFocus();
        ProcessEvents();
    }
    TRichDocEdit* Editor() const { return Maker->rdeEdit; }
    int CaretLine() const { return Editor()->GetCaretItemIndex(); }
    void GoTo(int line)
    {
        Editor()->SetSelectionBounds(line, 1, line, 1);
        ProcessEvents();
    }
    // F9 as the main window forwards it.
    void F9() { Maker->HandleHotKey(SystemPara.HotKeyF9); }
    QStringList StartTags() const { return StartTagsOf(Maker->TagList()); }
    QStringList EndTags() const { return EndTagsOf(Maker->TagList()); }
    // Answers the folder chooser with a folder under the video root ("" the
    // root) and a name.
    void AnswerChooser(const QString& folder, const QString& name)
    {
        WhenModalShown([folder, name](QWidget* modal) {
            auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
            ASSERT_NE(form, nullptr);
            QTreeWidgetItem* node = form->tvMain->topLevelItem(0);
            for (int i = 0; !folder.isEmpty() && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == folder) {
                    node = node->child(i);
                    break;
                }
            form->tvMain->setCurrentItem(node);
            form->ediKeJianName->setText(name);
            ClickVideoMaker(form->ppsbOk);
        });
    }
    bool WaitStopped() const
    {
        return VideoFixtures::WaitFor([this] { return Maker->Player()->VideoPlayState() == vpsStop; });
    }
    // Listens to the player beside the maker: the play states it reports,
    // in order, and OnTick run on each position tick after the maker has
    // taken it. A loaded machine may hold the test back for a while between
    // two looks at the player while the video plays on; what the test checks
    // follows from these events, not from a snapshot taken at some moment.
    void Listen()
    {
        TPiboVideoClass* player = Maker->Player();
        TVideoProgressEvent makersProgress = player->OnVideoProgress;
        player->OnVideoProgress = [this, makersProgress](QObject* sender, std::int64_t playTime) {
            makersProgress(sender, playTime);
            if (OnTick)
                OnTick(playTime);
        };
        TVideoPlayStateChange makersState = player->OnVideoStateChange;
        player->OnVideoStateChange = [this, makersState](QObject* sender) {
            makersState(sender);
            States.push_back(Maker->Player()->VideoPlayState());
        };
    }

    QString Source;
    QTreeWidget Library;
    std::unique_ptr<TFrmVWordMake> Maker;
    std::function<void(std::int64_t)> OnTick;
    std::vector<TVideoPlayState> States;
};

TEST_F(VWordMake, OpensTheVideoWithItsCuesOneLineATagPair)
{
    Open();
    EXPECT_EQ(Editor()->GetItemCount(), 5);
    EXPECT_EQ(Editor()->GetItemTextW(2), QStringLiteral("Three"));
    EXPECT_EQ(StartTags().value(2), SrtTag("00:00:01,000"));
    EXPECT_EQ(EndTags().value(2), SrtTag("00:00:01,500"));
    EXPECT_EQ(Maker->PendingStartLine(), -1);
    EXPECT_TRUE(Maker->Player()->isVisible());
    EXPECT_FALSE(Maker->Player()->HasLrDis());
    // The caret line's tags and Chinese are in the boxes.
    GoTo(3);
    Maker->pbStartTime->repaint();
    EXPECT_EQ(Maker->ediStartTimeStamp->text(), SrtTag("00:00:01,500"));
    EXPECT_EQ(Maker->ediEndTimeStamp->text(), SrtTag("00:00:02,000"));
    EXPECT_EQ(Maker->ediChina->toPlainText(), QStringLiteral("四"));
    // Typing into a box retags the caret line.
    Maker->ediEndTimeStamp->setText(SrtTag("00:00:02,100"));
    EXPECT_EQ(EndTags().value(3), SrtTag("00:00:02,100"));

    // The splitter gives the video more room and the lines less.
    const int videoHeight = Maker->panContain->height();
    const int linesHeight = Maker->rdeEdit->height();
    EXPECT_EQ(Maker->Panel6->height(), 147);
    DragSplitterHandle(Maker->Splitter, 40);
    ProcessEvents();
    EXPECT_EQ(Maker->panContain->height(), videoHeight + 40);
    EXPECT_EQ(Maker->rdeEdit->height(), linesHeight - 40);
    EXPECT_EQ(Maker->Player()->geometry(), Maker->panContain->rect());

    // A subtitle file with no cue: the message, one empty line.
    Env.Write(QStringLiteral("media/empty.srt"), QByteArray());
    Dialogs.Files << Env.File(QStringLiteral("media/empty.srt"));
    ClickVideoMaker(Maker->ppsbLoadLrc);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入的字幕为空，或载入的字幕格式不合法！")});
    EXPECT_EQ(Editor()->GetItemCount(), 1);
    EXPECT_EQ(Maker->TagList().Count(), 1);
}

// A subtitle file too large to be read (MaxSubtitleFileSize bytes or more)
// is refused with a message that says so; the cues and the video's own
// subtitle stay.
TEST_F(VWordMake, ASubtitleTooLargeToReadIsRefusedAsSuch)
{
    Open();
    ASSERT_EQ(Editor()->GetItemCount(), 5);
    const QString own = ChangeFileExt(Maker->MediaFile(), QStringLiteral(".srt"));
    const QByteArray before = FileBytes(own);
    const QByteArray head("1\r\n00:00:00,000 --> 00:00:01,000\r\nBig\r\n\r\n");
    Dialogs.Files << Env.Write(QStringLiteral("media/big.srt"),
                               head + QByteArray(static_cast<qsizetype>(MaxSubtitleFileSize) - head.size(), ' '));
    ClickVideoMaker(Maker->ppsbLoadLrc);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入的字幕文件太大，字幕文件必须小于16MB！")});
    EXPECT_EQ(Editor()->GetItemCount(), 5);
    EXPECT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One"));
    EXPECT_EQ(FileBytes(own), before);
}

// "清空", clicked where drawn: one empty line over the whole clip.
TEST_F(VWordMake, ClearLeavesOneEmptyLine)
{
    Open();
    ASSERT_EQ(Editor()->GetItemCount(), 5);
    ClickVideoMaker(Maker->ppsbClear);
    EXPECT_EQ(Editor()->GetItemCount(), 1);
    EXPECT_EQ(Editor()->GetItemTextW(0), QString());
    EXPECT_EQ(Maker->TagList().Count(), 1);
    EXPECT_EQ(StartTags(), QStringList{SrtTag("00:00:00,000")});
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
}

// A video handed over from the media list is worked on as a copy in temp/
// with its subtitle: loading another subtitle leaves the learner's own
// files as they were.
TEST_F(VWordMake, WorksOnACopyOfAVideoHandedOverFromElsewhere)
{
    Env.Write(QStringLiteral("media/a.srt"), FiveCues);
    Env.Write(QStringLiteral("temp/a.psrt"), QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\nStale\r\n旧\r\n\r\n"));
    Maker = std::make_unique<TFrmVWordMake>();
    Maker->SetLibraryTree(&Library);
    Maker->SetMediaFile(Source);  // as the main window hands it over
    Maker->resize(900, 700);
    Maker->show();
    ProcessEvents();
    EXPECT_EQ(Maker->MediaFile(), Env.File(QStringLiteral("temp/a.wmv")));
    EXPECT_EQ(Maker->rdeEdit->GetItemCount(), 5);
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("temp/a.psrt"))));

    const QByteArray other("1\r\n00:00:00,000 --> 00:00:02,000\r\nOther\r\n别的\r\n\r\n");
    Env.Write(QStringLiteral("media/other.srt"), other);
    Dialogs.Files << Env.File(QStringLiteral("media/other.srt"));
    ClickVideoMaker(Maker->ppsbLoadLrc);
    EXPECT_EQ(Maker->rdeEdit->GetItemCount(), 1);
    EXPECT_EQ(Maker->rdeEdit->GetItemTextW(0), QStringLiteral("Other"));
    QFile own(Env.File(QStringLiteral("media/a.srt")));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), FiveCues);
    QFile loaded(Env.File(QStringLiteral("temp/a.srt")));
    ASSERT_TRUE(loaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(loaded.readAll(), other);
}

// Another video of the same name is copied over the one in temp/ and
// loaded: the player does not keep the old one because the name is the same.
TEST_F(VWordMake, AnotherVideoOfTheSameNameIsLoaded)
{
    Open();
    const std::int64_t before = Maker->Player()->TotalTime();
    ASSERT_GT(before, 2500);
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("other"))));
    const QString other = Env.File(QStringLiteral("other/a.wmv"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("short.wmv")), other));
    Dialogs.Files << other;
    ClickVideoMaker(Maker->ppsbOpen);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(Maker->MediaFile(), Env.File(QStringLiteral("temp/a.wmv")));
    EXPECT_EQ(Maker->Player()->FileName(), Maker->MediaFile());
    EXPECT_EQ(SystemPara.FilePath, other);
    const std::int64_t after = Maker->Player()->TotalTime();
    EXPECT_GT(after, 1500);
    EXPECT_LT(after, 2500);
    EXPECT_EQ(Maker->piboProgress->Max(), after);
}

// A video the player cannot play, chosen with the open button while a good
// one is paused a second in: the player says so, and the maker shows what
// it shows before any file is loaded, not the last video's seek bar, time
// and live stop, back and forward; the good video then opens again. Random
// bytes named as an AVI, in a folder whose name holds Chinese and a space.
TEST_F(VWordMake, AFailedLoadLeavesTheMakerWithNoFile)
{
    const QString noFile = NoFileMakerState<TFrmVWordMake>(&Library, 900, 700);
    ASSERT_FALSE(noFile.isEmpty());
    const QString bad = Env.Write(QStringLiteral("中文 目录/坏 文件.avi"), NoMediaBytes());

    Open();
    ClickVideoMaker(Maker->psbPlay);
    ClickVideoMaker(Maker->psbPause);
    ClickVideoMaker(Maker->psbSlow);
    ASSERT_EQ(Maker->Player()->VideoPlayState(), vpsPause);
    ASSERT_TRUE(Maker->psbStop->isEnabled() && Maker->psbQuick->isEnabled() && Maker->psbSlow->isEnabled());
    ASSERT_GE(Maker->piboProgress->Position(), 1000);

    Dialogs.Infos.clear();
    Dialogs.Files << bad;
    ClickVideoMaker(Maker->ppsbOpen);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("不支持该影片中部分数据流的格式！")});
    EXPECT_EQ(MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()), noFile);
    EXPECT_EQ(SystemPara.FilePath, QString());

    Dialogs.Infos.clear();
    Dialogs.Files << Source;
    ClickVideoMaker(Maker->ppsbOpen);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(SystemPara.FilePath, Source);
    EXPECT_GT(Maker->Player()->TotalTime(), 2500);
}

// A file typed into the open dialog, past its filter: the maker takes the
// kinds of video the media list takes and refuses any other with the media
// list's message, keeping the video it has. An MP4 that ffmpeg made of the
// clip (which the player would play), a WAV and a name without extension.
TEST_F(VWordMake, AFileOfAnotherKindIsRefusedAsTheMediaListRefusesIt)
{
    const QString mp4 = Env.File(QStringLiteral("media/clip.mp4"));
    bool made = false;
    Mp3Fixtures::Run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                      VideoFixtures::File(QStringLiteral("rgb.avi")), QStringLiteral("-c"), QStringLiteral("copy"), mp4},
                     &made);
    ASSERT_TRUE(made && QFile::exists(mp4));
    const QString wav = Env.File(QStringLiteral("media/tone.wav"));
    WriteToneLesson(wav, {1000});
    const QString bare = Env.Write(QStringLiteral("media/clip"), FileBytes(Source));

    Open();
    CheckOtherKindsRefused(
        *Maker, Dialogs, {mp4, wav, bare},
        [this] { return MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()); },
        ClickVideoMaker);
    EXPECT_EQ(SystemPara.FilePath, Source);
    // The kinds named are taken whatever their letter case.
    const QString upper = Env.File(QStringLiteral("media/B.AVI"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), upper));
    Dialogs.Infos.clear();
    Dialogs.Files << upper;
    ClickVideoMaker(Maker->ppsbOpen);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(SystemPara.FilePath, upper);
}

// A file dropped on the maker, as from a file manager, wherever it lands (a
// line of the editor, the Chinese box, either tag box, a caption): another
// kind is refused with the media list's message and nothing of it is typed
// into a line or a box; a video of the maker's kind dropped on a line opens
// as a chosen one does.
TEST_F(VWordMake, ADroppedFileIsTakenAsMediaNeverTypedIn)
{
    const QString mp4 = Env.Write(QStringLiteral("media/clip.mp4"), FileBytes(Source));
    const QString wav = Env.File(QStringLiteral("media/tone.wav"));
    WriteToneLesson(wav, {1000});
    Open();
    GoTo(1);
    CheckDroppedKindsRefused(Dialogs,
                             {Editor(), Maker->ediChina, Maker->ediStartTimeStamp, Maker->ediEndTimeStamp,
                              Maker->labEnglishGridTitle},
                             {mp4, wav},
                             [this] {
                                 return MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()) +
                                        u'\n' + EndTagsOf(Maker->TagList()).join(u'|') + u'\n' +
                                        ChineseOf(Maker->TagList()).join(u'|');
                             },
                             [this] {
                                 return QStringList{Maker->ediChina->toPlainText(), Maker->ediStartTimeStamp->text(),
                                                    Maker->ediEndTimeStamp->text()};
                             });
    EXPECT_EQ(SystemPara.FilePath, Source);

    // Another video dropped on a line: opened as the open button opens it.
    Dialogs.Infos.clear();
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("other"))));
    const QString other = Env.File(QStringLiteral("other/b.avi"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), other));
    EXPECT_TRUE(DropFilesOnto(Editor(), {other}));
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(SystemPara.FilePath, other);
    EXPECT_EQ(Maker->MediaFile(), Env.File(QStringLiteral("temp/b.avi")));
    EXPECT_EQ(Maker->Player()->FileName(), Maker->MediaFile());
}

// F9, F9 on a line stamps its start and its end and moves on; while a start
// waits for its end, F9 elsewhere does nothing.
// The transport buttons, clicked where drawn: the sound switch mutes the
// player and gives the slider's volume back; pause and resume; while paused
// "slow" steps forward by a second and "quick" back by one; stop stops.
TEST_F(VWordMake, TransportButtonsActOnThePlayer)
{
    Open();
    TPiboVideoClass* player = Maker->Player();
    CheckSoundSwitch(*Maker, [player] { return player->Volume(); }, ClickVideoMaker);

    ClickVideoMaker(Maker->psbPlay);
    ASSERT_EQ(player->VideoPlayState(), vpsPlay);
    ClickVideoMaker(Maker->psbPause);
    EXPECT_EQ(player->VideoPlayState(), vpsPause);
    const std::int64_t at = player->PlayTime();
    ASSERT_LT(at + 2000, player->TotalTime());
    ClickVideoMaker(Maker->psbSlow);
    EXPECT_EQ(player->VideoPlayState(), vpsPause);
    EXPECT_EQ(player->PlayTime(), at + 1000);
    EXPECT_EQ(Maker->labTime->text(), MSecToSrtTime(qint32(at + 1000)));
    ClickVideoMaker(Maker->psbSlow);
    EXPECT_EQ(player->PlayTime(), at + 2000);
    ClickVideoMaker(Maker->psbQuick);
    EXPECT_EQ(player->VideoPlayState(), vpsPause);
    EXPECT_EQ(player->PlayTime(), at + 1000);
    ClickVideoMaker(Maker->psbPause);
    EXPECT_EQ(player->VideoPlayState(), vpsPlay);
    ClickVideoMaker(Maker->psbStop);
    EXPECT_EQ(player->VideoPlayState(), vpsStop);
    EXPECT_TRUE(Maker->psbPlay->isVisible());
}

// "删除时间标签", clicked where drawn, takes away the caret line with its
// tag pair; the first line goes too, and the last line left stays.
TEST_F(VWordMake, DeleteButtonTakesTheCaretLineAway)
{
    Open();
    const QStringList starts = StartTags();
    const QStringList ends = EndTags();
    const int count = int(starts.size());
    ASSERT_GE(count, 5);
    ASSERT_EQ(Editor()->GetItemCount(), count);
    GoTo(2);
    ClickVideoMaker(Maker->ppsbDelete);
    QStringList startsLeft = starts, endsLeft = ends;
    startsLeft.removeAt(2);
    endsLeft.removeAt(2);
    EXPECT_EQ(StartTags(), startsLeft);
    EXPECT_EQ(EndTags(), endsLeft);
    EXPECT_EQ(Editor()->GetItemCount(), count - 1);
    EXPECT_EQ(CaretLine(), 2);
    GoTo(0);
    ClickVideoMaker(Maker->ppsbDelete);
    startsLeft.removeAt(0);
    endsLeft.removeAt(0);
    EXPECT_EQ(StartTags(), startsLeft);
    EXPECT_EQ(EndTags(), endsLeft);
    EXPECT_EQ(Editor()->GetItemCount(), count - 2);
    for (int n = 0; n < count + 2; ++n) {
        GoTo(0);
        ClickVideoMaker(Maker->ppsbDelete);
    }
    EXPECT_EQ(StartTags().size(), 1);
    EXPECT_EQ(Editor()->GetItemCount(), 1);
}

TEST_F(VWordMake, F9TwiceALineStampsStartAndEnd)
{
    Open();
    Maker->labTime->setText(QStringLiteral("00:00:01,250"));
    GoTo(3);
    F9();
    EXPECT_EQ(Maker->PendingStartLine(), 3);
    EXPECT_EQ(StartTags().value(3), SrtTag("00:00:01,250"));
    EXPECT_EQ(CaretLine(), 3);
    Maker->labTime->setText(QStringLiteral("00:00:01,900"));
    ClickVideoMaker(Maker->ppsbEdit);  // the button does what F9 does
    EXPECT_EQ(EndTags().value(3), SrtTag("00:00:01,900"));
    EXPECT_EQ(Maker->PendingStartLine(), -1);
    EXPECT_EQ(CaretLine(), 4);

    // A start pending on line 1 blocks F9 on line 4 until the caret is back.
    GoTo(1);
    F9();
    const QStringList startsBefore = StartTags();
    const QStringList endsBefore = EndTags();
    GoTo(4);
    Maker->labTime->setText(QStringLiteral("00:00:02,700"));
    F9();
    EXPECT_EQ(StartTags(), startsBefore);
    EXPECT_EQ(EndTags(), endsBefore);
    EXPECT_EQ(CaretLine(), 4);
    GoTo(1);
    F9();
    EXPECT_EQ(EndTags().value(1), SrtTag("00:00:02,700"));
    EXPECT_EQ(CaretLine(), 2);

    // On the last line the end is stamped and the caret stays; line 0 is
    // stamped like any other.
    GoTo(4);
    F9();
    F9();
    EXPECT_EQ(CaretLine(), 4);
    EXPECT_EQ(EndTags().value(4), SrtTag("00:00:02,700"));
    GoTo(0);
    F9();
    EXPECT_EQ(StartTags().value(0), SrtTag("00:00:02,700"));
}

// "增加时间标签" fills an empty end tag; otherwise it adds a line whose end
// tag is empty, which the save rejects until it is filled.
TEST_F(VWordMake, AddFillsAnOpenEndTagAndTheSaveRejectsOne)
{
    Open();
    Maker->labTime->setText(QStringLiteral("00:00:02,200"));
    GoTo(2);
    ClickVideoMaker(Maker->ppsbAdd);
    ASSERT_EQ(Maker->TagList().Count(), 6);
    EXPECT_EQ(Editor()->GetItemCount(), 6);
    EXPECT_EQ(CaretLine(), 3);
    EXPECT_EQ(StartTags().value(3), SrtTag("00:00:02,200"));
    EXPECT_TRUE(EndTags().value(3).isEmpty());
    EXPECT_EQ(Editor()->GetItemTextW(4), QStringLiteral("Four"));

    // Saved now: the open end tag is named, the caret goes there, nothing is written.
    GoTo(0);
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("第4行的结束时间标签格式不正确，请修正！")});
    EXPECT_EQ(CaretLine(), 3);
    EXPECT_FALSE(QFileInfo::exists(Env.File(QStringLiteral("video/a.vpibo"))));
    QFile loaded(Env.File(QStringLiteral("temp/a.srt")));
    ASSERT_TRUE(loaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(loaded.readAll(), FiveCues);  // the loaded subtitle, not written anew

    Maker->labTime->setText(QStringLiteral("00:00:02,400"));
    ClickVideoMaker(Maker->ppsbAdd);
    EXPECT_EQ(Maker->TagList().Count(), 6);
    EXPECT_EQ(EndTags().value(3), SrtTag("00:00:02,400"));
    EXPECT_EQ(CaretLine(), 3);

    // A bad start tag is named as such.
    Dialogs.Infos.clear();
    GoTo(1);
    Maker->ediStartTimeStamp->setText(QStringLiteral("[0:00:00,500]"));
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("第2行的开始时间标签格式不正确，请修正！")});
}

// The line keys in the real editor keep one tag pair a line: Enter in the
// middle of a line leaves the tags in their places and gives the new last
// line empty tags, Backspace at the line's start joins it back; a Chinese
// character is one step for the arrows and goes whole.
TEST_F(VWordMake, LineKeysKeepOneTagPairALine)
{
    Open();
    const QStringList starts = StartTags();
    const QStringList ends = EndTags();
    ASSERT_TRUE(Editor()->hasFocus());
    Editor()->SetSelectionBounds(1, 2, 1, 2);  // "T|wo"
    QTest::keyClick(Editor(), Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(Editor()->GetItemCount(), 6);
    ASSERT_EQ(Maker->TagList().Count(), 6);
    EXPECT_EQ(Editor()->GetItemTextW(1), QStringLiteral("T"));
    EXPECT_EQ(Editor()->GetItemTextW(2), QStringLiteral("wo"));
    EXPECT_EQ(StartTags().mid(0, 5), starts);
    EXPECT_EQ(EndTags().mid(0, 5), ends);
    EXPECT_EQ(StartTags().value(5), SrtTag("00:00:00,000"));
    EXPECT_EQ(EndTags().value(5), SrtTag("00:00:00,000"));
    EXPECT_TRUE(Maker->TagList()[2].China.isEmpty());
    EXPECT_EQ(Maker->TagList()[3].China, QStringLiteral("三"));
    EXPECT_EQ(CaretLine(), 2);

    // Backspace at the start of "wo": back together, the tags in their
    // places, the last line emptied (its tags untouched, so it goes).
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    ProcessEvents();
    EXPECT_EQ(Editor()->GetItemCount(), Maker->TagList().Count());
    EXPECT_EQ(Editor()->GetItemTextW(1), QStringLiteral("Two"));
    EXPECT_EQ(Editor()->GetItemTextW(2), QStringLiteral("Three"));
    EXPECT_EQ(StartTags().mid(0, 5), starts);

    // A Chinese character typed through the input method at the end of line 0.
    Editor()->SetSelectionBounds(0, 4, 0, 4);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QApplication::sendEvent(Editor(), &commit);
    ProcessEvents();
    ASSERT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One中文"));
    ASSERT_EQ(Editor()->GetCaretItemOffset(), 8);
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(Editor()->GetCaretItemOffset(), 6);
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_EQ(Editor()->GetCaretItemOffset(), 8);
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One中"));
    Editor()->SetSelectionBounds(0, 4, 0, 4);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    EXPECT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One"));
    EXPECT_EQ(Editor()->GetItemCount(), Maker->TagList().Count());

    // Chinese cut from one line and pasted into another through the
    // clipboard filter comes back whole; the paste of two lines adds one
    // pair of empty tags at the end.
    QApplication::sendEvent(Editor(), &commit);
    ProcessEvents();
    ASSERT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One中文"));
    Editor()->SetSelectionBounds(0, 4, 0, 8);
    QTest::keyClick(Editor(), Qt::Key_X, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(Editor()->GetItemTextW(0), QStringLiteral("One"));
    const int count = Maker->TagList().Count();
    const int lastLine = Editor()->GetItemCount() - 1;
    Editor()->SetSelectionBounds(lastLine, 1, lastLine, 1);
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_TRUE(Editor()->GetItemTextW(lastLine).startsWith(QStringLiteral("中文")));
    EXPECT_EQ(Maker->TagList().Count(), count);
    QGuiApplication::clipboard()->setText(QStringLiteral("甲\n乙"));
    Editor()->SetSelectionBounds(lastLine, 1, lastLine, 1);
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(Editor()->GetItemCount(), count + 1);
    ASSERT_EQ(Maker->TagList().Count(), count + 1);
    EXPECT_EQ(Editor()->GetItemTextW(lastLine), QStringLiteral("甲"));
    EXPECT_TRUE(Editor()->GetItemTextW(lastLine + 1).startsWith(QStringLiteral("乙中文")));
    EXPECT_EQ(StartTags().value(count), SrtTag("00:00:00,000"));
    EXPECT_EQ(EndTags().value(count), SrtTag("00:00:00,000"));
}

// A composition typed near the right edge of a subtitle line, inside a line
// wider than the box and at the end of one that just fits: the view follows
// the composition's cursor as it follows the caret, so all of it is in sight
// and its commit shows the same picture (but for the underline and the
// cursor's column); cancelled, the box shows what it showed before.
TEST_F(VWordMake, ACompositionAtTheBoxEdgeStaysInSight)
{
    TCaretFlashTime still(0);
    Open();
    QWidget* view = Editor()->viewport();
    const int edge = view->width() - 40;
    auto type = [this](int count) {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(Editor(), char("abcdefghi "[i % 10]));
    };
    // Typed up to the edge, the line's end just inside the box; a second
    // line typed on past it.
    Editor()->SetSelectionBounds(0, 1, 0, 4);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    for (int i = 0; i < 300 && Editor()->CaretPos().x() < edge; ++i)
        type(1);
    ASSERT_GE(Editor()->CaretPos().x(), edge);
    ASSERT_LT(Editor()->CaretPos().x(), view->width());
    const int fits = Editor()->GetCaretItemOffset();
    Editor()->SetSelectionBounds(1, 1, 1, 4);
    type(fits + 60);
    QTest::keyClick(Editor(), Qt::Key_Home);
    for (int i = 0; i < 300 && Editor()->CaretPos().x() < edge; ++i)
        QTest::keyClick(Editor(), Qt::Key_Right);
    const int inside = Editor()->GetCaretItemOffset();
    ASSERT_LT(inside, fits + 50);

    auto send = [this](const QString& preedit, const QString& commit) {
        const QInputMethodEvent::Attribute cursor(QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant());
        QInputMethodEvent event(preedit, {cursor});
        event.setCommitString(commit);
        QApplication::sendEvent(Editor(), &event);
        ProcessEvents();
    };
    // The points where two pictures differ, but for the columns by x.
    auto differ = [](const QImage& a, const QImage& b, int x) {
        std::vector<QPoint> points;
        for (int py = 0; py < a.height(); ++py)
            for (int px = 0; px < a.width(); ++px)
                if (std::abs(px - x) > 2 && a.pixel(px, py) != b.pixel(px, py))
                    points.emplace_back(px, py);
        return points;
    };
    // The first and last column of the longest dark run along a row of
    // [top, bottom): a composition's underline (glyphs make short ones).
    auto underline = [](const QImage& image, int top, int bottom) {
        std::pair<int, int> best{0, -1};
        for (int py = top; py < bottom; ++py) {
            int from = -1;
            for (int px = 0; px <= image.width(); ++px) {
                const bool dark = px < image.width() && qGray(image.pixel(px, py)) < 128;
                if (dark && from < 0)
                    from = px;
                if (!dark && from >= 0) {
                    if (px - 1 - from > best.second - best.first)
                        best = {from, px - 1};
                    from = -1;
                }
            }
        }
        return best;
    };
    // A line's text from its first item (a commit adds items of its own).
    auto lineText = [this](int item) {
        QString text = Editor()->GetItemTextW(item);
        for (int i = item + 1; i < Editor()->GetItemCount() && !Editor()->EditData()->ItemAt(i)->StartsParagraph(); ++i)
            text += Editor()->GetItemTextW(i);
        return text;
    };
    const QString composition = QStringLiteral("wo xi huan xue xi ying yu");
    const struct {
        const char* Name;
        int Line;
        int Offset;
    } cases[] = {{"inside a longer line", 1, inside}, {"at the end of a line that fits", 0, fits}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // From the line's start (the view scrolled back) to the caret's place
        // near the edge.
        Editor()->SetSelectionBounds(c.Line, 1, c.Line, 1);
        Editor()->SetSelectionBounds(c.Line, c.Offset, c.Line, c.Offset);
        ProcessEvents();
        const QString text = lineText(c.Line);
        const int caretX = Editor()->CaretPos().x();
        ASSERT_GE(caretX, edge);
        const QImage before = ShownPixels(view);
        // The line's rows (to the next line's top).
        int x = 0;
        int top = 0;
        int bottom = 0;
        ASSERT_TRUE(Editor()->EditData()->GetItemClientCoords(c.Line, x, top));
        ASSERT_TRUE(Editor()->EditData()->GetItemClientCoords(c.Line + 1, x, bottom));

        send(composition, QString());
        ASSERT_EQ(Editor()->PreeditText(), composition);
        const QImage composing = ShownPixels(view);
        EXPECT_EQ(composing, RepaintedPixels(view));
        // Underlined whole (25 characters), short of the box's edge.
        const std::pair<int, int> line = underline(composing, top, bottom);
        EXPECT_GT(line.second - line.first, 100);
        EXPECT_LT(line.second, view->width() - 3);
        send(QString(), QString());
        EXPECT_TRUE(Editor()->PreeditText().isEmpty());
        EXPECT_EQ(lineText(c.Line), text);
        EXPECT_TRUE(differ(before, ShownPixels(view), caretX).empty());

        send(composition, QString());
        send(QString(), composition);
        EXPECT_EQ(lineText(c.Line), QString(text).insert(c.Offset - 1, composition));
        const QImage committed = ShownPixels(view);
        EXPECT_EQ(committed, RepaintedPixels(view));
        ASSERT_GT(Editor()->CaretPos().x(), 0);
        ASSERT_LT(Editor()->CaretPos().x(), view->width());
        // The committed text stands where the composition stood: the caret
        // after it at the end of the composition's underline.
        EXPECT_NEAR(Editor()->CaretPos().x(), line.second, 3);
    }
}

// While the video plays, keys typed into a line paint the editor once each
// and leave both tag columns alone; a key that changes the line repaints
// each column once, with the boxes of the caret line's tags moved along.
TEST_F(VWordMake, EachKeyPaintsTheEditorOnceAndTheTagsOnlyForAnotherLine)
{
    const TNoCaretBlink noBlink;
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += QByteArray::number(i + 1) + "\r\n00:00:00,0" + QByteArray::number(10 + i) + " --> 00:00:00,0" +
                QByteArray::number(11 + i) + "\r\nLine " + QByteArray::number(i) + " of the lesson\r\n中\r\n\r\n";
    Open(many);
    ASSERT_EQ(Editor()->GetItemCount(), 40);
    ClickVideoMaker(Maker->psbPlay);
    ASSERT_TRUE(VideoFixtures::WaitFor([this] { return Maker->Player()->VideoPlayState() == vpsPlay; }));
    Editor()->setFocus();
    Editor()->SetSelectionBounds(3, 6, 3, 6);
    ProcessEvents();
    ProcessEvents();
    TMakerPaints editor(Editor()->viewport());
    TMakerPaints starts(Maker->pbStartTime);
    TMakerPaints ends(Maker->pbEndTime);
    for (const TMakerKeyStep& step : MakerKeySteps) {
        const int editorBefore = editor.Count;
        const int startsBefore = starts.Count;
        const int endsBefore = ends.Count;
        QTest::keyClick(Editor(), step.Key);
        ProcessEvents();
        EXPECT_EQ(editor.Count - editorBefore, 1) << step.Key;
        EXPECT_EQ(starts.Count - startsBefore, step.TagPaints) << step.Key;
        EXPECT_EQ(ends.Count - endsBefore, step.TagPaints) << step.Key;
    }
    EXPECT_EQ(Editor()->GetItemTextW(3), QStringLiteral("Line ab3 of the lessond"));
    EXPECT_TRUE(Editor()->GetItemTextW(4).contains(u'c'));
    EXPECT_EQ(Maker->TagList().Count(), 40);
    EXPECT_TRUE(ShowsAsPainted(Editor()->viewport()));
    EXPECT_TRUE(ShowsAsPainted(Maker->Panel4));
    EXPECT_TRUE(ShowsAsPainted(Maker->panTime));
    EXPECT_EQ(Maker->ediStartTimeStamp->text(), StartTags().value(3));
    EXPECT_EQ(Maker->ediEndTimeStamp->text(), EndTags().value(3));
    ClickVideoMaker(Maker->psbStop);
}

// Each tag is drawn at the height of its line, also with the document
// scrolled.
TEST_F(VWordMake, TagsStayBesideTheirLinesInAScrolledDocument)
{
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += QByteArray::number(i + 1) + "\r\n00:00:00,0" + QByteArray::number(10 + i) + " --> 00:00:00,0" +
                QByteArray::number(11 + i) + "\r\nLine " + QByteArray::number(i) + "\r\n中\r\n\r\n";
    Open(many);
    ASSERT_EQ(Editor()->GetItemCount(), 40);
    GoTo(30);
    ProcessEvents();
    ASSERT_GT(Editor()->verticalScrollBar()->value(), 0);
    Maker->pbStartTime->repaint();
    Maker->pbEndTime->repaint();
    // The caret's rectangle against its line's top: every tag keeps that
    // place against its own line.
    int x = 0, y = 0;
    ASSERT_TRUE(Editor()->EditData()->GetItemClientCoords(30, x, y));
    const int shift = Editor()->CaretPos().y() - y;
    const auto check = [this, shift](const std::vector<TFrmVWordMake::TStampItem>& stamps, QWidget* box) {
        ASSERT_FALSE(stamps.empty());
        for (const auto& stamp : stamps) {
            int lx = 0, ly = 0;
            ASSERT_TRUE(Editor()->EditData()->GetItemClientCoords(stamp.Line, lx, ly));
            const int lineTop = box->mapFromGlobal(Editor()->viewport()->mapToGlobal(QPoint(0, ly))).y();
            // The band starts 4 pixels above the caret's top.
            EXPECT_EQ(stamp.Rect.top() + 4, lineTop + shift) << stamp.Line;
        }
    };
    check(Maker->StartStampItems(), Maker->pbStartTime);
    check(Maker->EndStampItems(), Maker->pbEndTime);
    // The caret line's boxes sit at the caret's top.
    const int caretTop =
        Maker->pbStartTime->mapFromGlobal(Editor()->viewport()->mapToGlobal(QPoint(0, Editor()->CaretPos().y()))).y();
    EXPECT_EQ(Maker->ediStartTimeStamp->y(), caretTop + 3);
    EXPECT_EQ(Maker->ediEndTimeStamp->y(), caretTop + 3);
    // A click on a drawn tag puts the caret on its line.
    const auto& stamp = Maker->EndStampItems().front();
    QTest::mouseClick(Maker->pbEndTime, Qt::LeftButton, Qt::NoModifier, stamp.Rect.center());
    EXPECT_EQ(CaretLine(), stamp.Line);
}

TEST_F(VWordMake, AuditionPlaysFromTheStartTagToTheEndTag)
{
    Open();
    Listen();
    TPiboVideoClass* player = Maker->Player();
    const struct {
        const char* name;
        int line;
        const char* start;
        const char* end;
        const char* message;  // "" plays
        std::int64_t auditionEnd;
    } cases[] = {
        {"bad start", 1, "[00:00:0,500]", "[00:00:01,000]", "开始时间标签书写格式不合法，正确格式应该为“[00:00:00,000]”！", -1},
        {"bad end", 1, "[00:00:00,500]", "", "结束时间标签书写格式不合法，正确格式应该为“[00:00:00,000]”！", -1},
        {"start past the end", 1, "[00:00:05,000]", "[00:00:06,000]", "时间标签超出音频播放时间范围！", -1},
        {"inside", 1, "[00:00:00,500]", "[00:00:01,000]", "", 1000},
        {"end past the end", 4, "[00:00:02,000]", "[00:01:00,000]", "", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs.Infos.clear();
        States.clear();
        GoTo(c.line);
        Maker->pbStartTime->repaint();
        Maker->ediStartTimeStamp->setText(QString::fromUtf8(c.start));
        Maker->ediEndTimeStamp->setText(QString::fromUtf8(c.end));
        QTest::mouseDClick(Editor()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           Editor()->viewport()->rect().topLeft() + QPoint(20, 10 + 26 * c.line));
        ProcessEvents();
        ASSERT_EQ(CaretLine(), c.line);
        if (*c.message) {
            EXPECT_EQ(Dialogs.Infos, QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(player->VideoPlayState(), vpsStop);
            EXPECT_TRUE(States.empty());
            continue;
        }
        EXPECT_TRUE(Dialogs.Infos.isEmpty());
        EXPECT_EQ(Maker->AuditionEnd(), c.auditionEnd == -2 ? player->TotalTime() : c.auditionEnd);
        // Played, then stopped by the audition's end (which may already
        // have come while the test was held back).
        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(States, (std::vector<TVideoPlayState>{vpsPlay, vpsStop}));
        EXPECT_FALSE(Maker->Auditioning());
        // Stopped at the end tag, not at the end of the video.
        if (c.auditionEnd > 0) {
            EXPECT_GE(player->PlayTime(), c.auditionEnd);
            EXPECT_LT(player->PlayTime(), player->TotalTime());
        }
    }
}

// A video a.wmv gives temp/a.srt and a package that holds it and the video,
// not zipped; the package joins the tree once; a failed join says nothing
// and keeps the package it was to replace.
TEST_F(VWordMake, SaveWritesTheSrtAndAnUnzippedPackage)
{
    Open();
    const QString package = Env.File(QStringLiteral("video/a.vpibo"));
    AnswerChooser(QString(), QStringLiteral("a.b"));  // typed extension dropped: a.vpibo
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    const QString srt = Env.File(QStringLiteral("temp/a.srt"));
    ASSERT_TRUE(QFileInfo::exists(srt));
    TVideoLrcItems items;
    ASSERT_TRUE(LoadSrtFile(items, Env.File(QStringLiteral("temp/a.wmv"))));
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[4].StartTime, QStringLiteral("00:00:02,000"));
    EXPECT_EQ(items[4].EndTime, QStringLiteral("00:00:03,000"));
    EXPECT_EQ(items[4].English, QStringLiteral("Five"));
    EXPECT_EQ(items[4].China, QStringLiteral("五"));

    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_FALSE(bytes.startsWith("PK"));
    QFile srtFile(srt);
    ASSERT_TRUE(srtFile.open(QIODevice::ReadOnly));
    const QByteArray srtBytes = srtFile.readAll();
    EXPECT_EQ(bytes.mid(PackHeaderSize, srtBytes.size()), srtBytes);
    QFile video(Source);
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bytes.endsWith(video.readAll()));
    QTreeWidgetItem* root = Library.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(TreeNodeData(root->child(0)).Path, package);

    // Overwritten (after the question): no second node.
    Dialogs.Infos.clear();
    Editor()->SetSelectionBounds(0, 1, 0, 1);
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("课件已经存在，是否覆盖？")});
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    EXPECT_EQ(root->childCount(), 1);

    // The video gone from temp/: the join fails, the video is named with
    // the system's reason, the old package stays byte for byte.
    Dialogs.Infos.clear();
    const QString media = Maker->MediaFile();
    ASSERT_TRUE(QFile::remove(media));
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(media, ENOENT)});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(root->childCount(), 1);
}

// Saving where the package cannot be written tells so, with the file and
// the system's reason, and keeps the lines and both tags of every line in
// the window: into a read-only library folder (the package there before
// stays byte for byte) and into a library folder that is a file.
TEST_F(VWordMake, AFailedSaveIsToldWithItsFileAndTheSystemsReason)
{
    Open();
    const QString package = Env.File(QStringLiteral("video/a.vpibo"));
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    ASSERT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    GoTo(1);
    QTest::keyClicks(Editor(), QStringLiteral("x"));
    const auto lines = [this] {
        QStringList all;
        for (int i = 0; i < Editor()->GetItemCount(); ++i)
            all << Editor()->GetItemTextW(i);
        return all;
    };
    const QStringList typed = lines();
    ASSERT_EQ(typed.value(1), QStringLiteral("xTwo"));
    const QStringList starts = StartTags();
    const QStringList ends = EndTags();
    const auto unchanged = [&] {
        EXPECT_EQ(lines(), typed);
        EXPECT_EQ(StartTags(), starts);
        EXPECT_EQ(EndTags(), ends);
        EXPECT_TRUE(QDir(Env.File(QStringLiteral("temp/PiboTempVSave"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    };
    WithReadOnlyFolder(Env.File(QStringLiteral("video")), [&] {
        Dialogs.Infos.clear();
        AnswerChooser(QString(), QStringLiteral("a"));
        ClickVideoMaker(Maker->psbSave);
        EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(package, EROFS)});
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        EXPECT_EQ(QDir(Env.File(QStringLiteral("video"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("a.vpibo")});
        unchanged();
    });

    // The library's video folder is a file: no folder to hold the package.
    ASSERT_TRUE(QDir(Env.File(QStringLiteral("video"))).removeRecursively());
    Env.Write(QStringLiteral("video"), "a file");
    Dialogs.Infos.clear();
    AnswerChooser(QString(), QStringLiteral("a"));
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(package, ENOTDIR)});
    unchanged();
}

// The teacher's session: a video opened, its lines typed, each stamped
// with F9 at its start and its end while the video plays, one auditioned,
// the lesson saved into a new library folder; the package appears in the
// tree and opens with those sentences.
TEST_F(VWordMake, TeacherMakesAVideoLessonEndToEnd)
{
    Open(QByteArray());
    ASSERT_EQ(Editor()->GetItemCount(), 1);
    ASSERT_TRUE(Editor()->hasFocus());
    QTest::keyClicks(Editor(), QStringLiteral("Red"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), QStringLiteral("Green"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), QStringLiteral("Blue"));
    ProcessEvents();
    ASSERT_EQ(Editor()->GetItemCount(), 3);
    ASSERT_EQ(Maker->TagList().Count(), 3);
    GoTo(1);
    Maker->ediChina->setPlainText(QStringLiteral("绿色"));
    GoTo(0);

    // F9 at each colour's start and end while the video plays: pressed on
    // the first position tick at or past each mark, so the play time shown
    // is that tick's. A test held back while the video plays on sees
    // several marks pass in one tick, up to the last tick at the video's
    // end, and presses F9 for each.
    TPiboVideoClass* player = Maker->Player();
    Listen();
    const std::int64_t marks[] = {100, 900, 1100, 1900, 2100, 2800};
    std::vector<std::int64_t> pressedAt;
    OnTick = [&](std::int64_t playTime) {
        while (pressedAt.size() < std::size(marks) && playTime >= marks[pressedAt.size()]) {
            pressedAt.push_back(playTime);
            F9();
        }
    };
    ClickVideoMaker(Maker->psbPlay);
    ASSERT_TRUE(WaitStopped());
    OnTick = nullptr;
    EXPECT_EQ(States, (std::vector<TVideoPlayState>{vpsPlay, vpsStop}));
    ASSERT_EQ(pressedAt.size(), std::size(marks));
    ASSERT_EQ(Maker->PendingStartLine(), -1);
    std::int64_t last = -1;
    for (int i = 0; i < 3; ++i) {
        const TWordMakeLine& line = Maker->TagList()[i];
        ASSERT_TRUE(IsSrtTimeTag(line.StartTag)) << i;
        ASSERT_TRUE(IsSrtTimeTag(line.EndTag)) << i;
        const std::int64_t start = SrtTimeToMSec(line.StartTag.mid(1, 12));
        const std::int64_t end = SrtTimeToMSec(line.EndTag.mid(1, 12));
        EXPECT_EQ(start, pressedAt[2 * i]) << i;
        EXPECT_EQ(end, pressedAt[2 * i + 1]) << i;
        EXPECT_GE(start, last) << i;
        EXPECT_GE(end, start) << i;
        last = end;
    }

    // The green line auditioned: it plays and stops at its end tag. A test
    // held back past the end of the clip while it played has stamped the
    // green start at the clip's end; the audition then refuses, as it must.
    States.clear();
    Editor()->SetSelectionBounds(1, 1, 1, 1);
    QTest::mouseDClick(Editor()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10 + 26));
    ProcessEvents();
    ASSERT_EQ(CaretLine(), 1);
    const std::int64_t greenStart = SrtTimeToMSec(Maker->TagList()[1].StartTag.mid(1, 12));
    const std::int64_t greenEnd = SrtTimeToMSec(Maker->TagList()[1].EndTag.mid(1, 12));
    if (greenStart >= player->TotalTime()) {
        EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("时间标签超出音频播放时间范围！")});
        EXPECT_FALSE(Maker->Auditioning());
        Dialogs.Infos.clear();
    } else {
        ASSERT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
        EXPECT_EQ(Maker->AuditionEnd(), greenEnd);
        ASSERT_TRUE(WaitStopped());
        EXPECT_EQ(States, (std::vector<TVideoPlayState>{vpsPlay, vpsStop}));
        EXPECT_FALSE(Maker->Auditioning());
        EXPECT_GE(player->PlayTime(), greenEnd);
    }

    // Saved into a new folder of the library.
    Dialogs.Inputs << qMakePair(QStringLiteral("颜色"), true);
    WhenModalShown([](QWidget* modal) {
        auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
        ASSERT_NE(form, nullptr);
        form->tvMain->setCurrentItem(form->tvMain->topLevelItem(0));
        ClickVideoMaker(form->ppsbAddDir);
        form->tvMain->setCurrentItem(form->tvMain->topLevelItem(0)->child(0));
        form->ediKeJianName->setText(QStringLiteral("三种颜色"));
        ClickVideoMaker(form->ppsbOk);
    });
    ClickVideoMaker(Maker->psbSave);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    const QString package = Env.File(QStringLiteral("video/颜色/三种颜色.vpibo"));
    QTreeWidgetItem* folder = Library.topLevelItem(0)->child(0);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(0), QStringLiteral("颜色"));
    ASSERT_EQ(folder->childCount(), 1);
    EXPECT_EQ(TreeNodeData(folder->child(0)).Path, package);

    // The package opens as the study screens open it, with the sentences.
    TVideoLrcItems items;
    ASSERT_TRUE(ReadPackage(package, items));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].English, QStringLiteral("Red"));
    EXPECT_EQ(items[1].English, QStringLiteral("Green"));
    EXPECT_EQ(items[1].China, QStringLiteral("绿色"));
    EXPECT_EQ(items[2].English, QStringLiteral("Blue"));
    EXPECT_EQ(QLatin1Char('[') + items[2].StartTime + QLatin1Char(']'), Maker->TagList()[2].StartTag);
    EXPECT_EQ(QLatin1Char('[') + items[2].EndTime + QLatin1Char(']'), Maker->TagList()[2].EndTag);
}

}  // namespace
