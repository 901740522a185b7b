// The speak-and-record screens: recording, listening, comparing, saving and
// the study record of each recording, with a recorder the test drives; the
// recorder's own failures; the shared start state and the refused restart.

#include "ScreensTestSupport.h"

#include "TestSupport.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmStudySpeak.h"
#include "UFrmShowInfo.h"
#include "UFrmVStudySpeak.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "ProgramFolder.h"
#include "MultimediaModule.h"
#include "QtAudioDevice.h"
#include "RecordingSupport.h"
#include "SmallDisk.h"
#include "VideoFixtures.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A recorder the test drives: Start leaves the file to Stop, which writes
// PositionMs of 44.1 kHz stereo 16-bit silence and reports the stop.
class TScriptedRecorder : public TSpeakRecorder {
public:
    static inline TScriptedRecorder* Last = nullptr;
    TScriptedRecorder() { Last = this; }
    ~TScriptedRecorder() override
    {
        if (Last == this)
            Last = nullptr;
    }

    bool FailStart = false;
    // A failing start first reports the stop of the device it closed again,
    // as the wave-in recorder does, its file left with a header alone.
    bool ReportStopOnFailedStart = false;
    // The stop is reported later, from the event loop, as the wave-in
    // recorder does; the file is written only then.
    bool DeferStop = false;
    qint64 Position = 0;
    QString File;
    int Starts = 0;
    int Stops = 0;

    void Start(const QString& file) override
    {
        if (FailStart) {
            if (ReportStopOnFailedStart) {
                WritePcmWave(file, 2, 44100, QByteArray());
                if (OnStop)
                    OnStop();
                throw std::runtime_error("WaveInStart: The audio driver failed to enable.");
            }
            throw std::runtime_error("No wave-in device is present");
        }
        File = file;
        ++Starts;
        FRecording = true;
        Position = 0;
    }
    void Stop() override
    {
        if (!FRecording)
            return;
        FRecording = false;
        ++Stops;
        const auto finish = [this, ms = Position] {
            WritePcmWave(File, 2, 44100, QByteArray(int(ms * 44100 / 1000) * 4, '\0'));
            if (OnStop)
                OnStop();
        };
        if (DeferStop)
            QTimer::singleShot(0, finish);
        else
            finish();
    }
    bool Recording() const override { return FRecording; }
    qint64 PositionMs() const override { return FRecording ? Position : 0; }

private:
    bool FRecording = false;
};

// A left click at the centre of a button of the record bar, where it is drawn.
void ClickRecordBarButton(QWidget* button)
{
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    const QPoint centre = button->rect().center();
    const QWidget* window = button->window();
    ASSERT_EQ(window->childAt(button->mapTo(window, centre)), button) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, centre);
}

struct TSpeakRow {
    QString Name;
    int CostTime;
    qint64 Size;
    QString Content;
};

QList<TSpeakRow> SpeakRows()
{
    QList<TSpeakRow> rows;
    QSqlQuery query(DataInterface->Connection());
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT name, costtime, recordfilesize, content FROM studyspeakrecord ORDER BY id")));
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toInt(), query.value(2).toLongLong(),
                     query.value(3).toString()});
    return rows;
}

// After a recording that could not start: the study records are as they were
// (one row, of sentence 2) and so is the last recording's work file.
void ExpectLastRecordingKept(const QList<TSpeakRow>& before, const QString& work, const QByteArray& recording)
{
    const QList<TSpeakRow> after = SpeakRows();
    ASSERT_EQ(after.size(), 1);
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(after[0].CostTime, before[0].CostTime);
    EXPECT_EQ(after[0].Size, before[0].Size);
    EXPECT_EQ(after[0].Content, QStringLiteral("Sentence 2"));
    EXPECT_EQ(FileBytes(work), recording);
}

// The speak screens with the scripted recorder.
class TSpeakTest : public TScreenTest {
protected:
    void SetUp() override
    {
        TScreenTest::SetUp();
        SetSpeakRecorderFactory([] { return std::make_unique<TScriptedRecorder>(); });
    }
    void TearDown() override
    {
        TScreenTest::TearDown();
        SetSpeakRecorderFactory(nullptr);
    }
};

class StudySpeak : public TSpeakTest {
protected:
    void FreeScreen() override { Screen.reset(); }

    void Open(const std::vector<int>& lengthsMs)
    {
        const QString wav = Env.File(QStringLiteral("temp/lesson.wav"));
        WriteToneLesson(wav, lengthsMs);
        Screen = std::make_unique<TFrmStudySpeak>();
        Screen->SetMediaFile(wav);
        Screen->resize(900, 650);
        Screen->show();
        ProcessEvents();
        ASSERT_TRUE(Screen->AudioPlayer()->FileOpen());
        Recorder = TScriptedRecorder::Last;
        ASSERT_NE(Recorder, nullptr);
        Clock = std::make_unique<TAudioClock>(System, Screen->AudioPlayer());
    }
    // Records ms (the recorder's position at the stop) with the record button.
    void Record(qint64 ms)
    {
        Screen->psbNoRecordClick();
        ASSERT_TRUE(Screen->RecordingLook());
        Recorder->Position = ms;
        Screen->psbNoRecordClick();
    }
    QString Work() const { return Env.File(QStringLiteral("temp/RecordTmp.wav")); }
    void RunRecording(int ms)
    {
        TAudioClock clock(System, Screen->RecordPlayer());
        clock.Run(ms);
    }

    std::unique_ptr<TFrmStudySpeak> Screen;
    std::unique_ptr<TAudioClock> Clock;
    TScriptedRecorder* Recorder = nullptr;
};

TEST_F(StudySpeak, StartsIdleWithTheWaveformsFillingTheirStrips)
{
    Open({1000, 1000, 1000});
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_FALSE(Screen->psbPlayRecord->isEnabled());
    EXPECT_TRUE(Screen->ppsbPlaySur->isEnabled());
    EXPECT_TRUE(Screen->pcbSelect->Checked());
    EXPECT_EQ(Screen->AudioPlayer()->PlayType(), ptSelect);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(Screen->Grid->GetRowChecked(r));
    EXPECT_EQ(Screen->Grid->Font().Size, 9);
    EXPECT_EQ(Screen->Caption(), QStringLiteral("口语模仿"));
    // Both lines start hidden: no subtitle box, the waveform has the strip.
    EXPECT_FALSE(Screen->AudioPlayer()->DisEnglish());
    EXPECT_TRUE(Screen->AudioPlayer()->SubtitleBox()->isHidden());
    EXPECT_EQ(Screen->panContain->height(), TSpeakScreen::StripHeight);

    // The first click on the English switch turns its look off and keeps the
    // line hidden; the second shows the line, and the strip grows by the box.
    TStudyTransport* bar = Screen->Transport();
    bar->ppsbEnglishClick();
    EXPECT_FALSE(bar->ppsbEnglish->ButtonEnabled());
    EXPECT_FALSE(Screen->AudioPlayer()->DisEnglish());
    EXPECT_TRUE(Screen->AudioPlayer()->SubtitleBox()->isHidden());
    bar->ppsbEnglishClick();
    ProcessEvents();
    EXPECT_TRUE(Screen->AudioPlayer()->DisEnglish());
    EXPECT_FALSE(Screen->AudioPlayer()->SubtitleBox()->isHidden());
    EXPECT_EQ(Screen->panContain->height(), TSpeakScreen::StripHeight + 58);
}

// The object name of a control, "-" for none.
QString NameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("-");
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") + NameOf(w->parentWidget());
}

// Tab through window until target has the focus; the names of the controls
// passed on the way go into passed.
bool TabTo(QWidget* window, QWidget* target, QStringList& passed)
{
    for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i) {
        passed << NameOf(QApplication::focusWidget());
        PressKey(window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Space on "播放原音" plays the lesson; the button, disabled while it plays,
// looks disabled and hands the focus to the stop button, so the learner's
// second Space stops the playback instead of reaching "保存录音" and its save
// dialog. With the playback stopped, a third Space does nothing, and the
// button draws as before.
TEST_F(StudySpeak, SpaceTwiceOnPlayOriginalStopsThePlaybackAndOpensNoDialog)
{
    Open({1000, 1000, 1000});
    Record(800);  // "保存录音" and "试听录音" can be pressed now
    ASSERT_TRUE(Screen->ppsbSaveRecord->isEnabled());
    QApplication::setActiveWindow(Screen.get());
    ProcessEvents();
    const QImage usable = Screen->ppsbPlaySur->grab().toImage();
    QStringList passed;
    ASSERT_TRUE(TabTo(Screen.get(), Screen->ppsbPlaySur, passed))
        << "播放原音 is not reached with Tab: " << passed.join(QStringLiteral(", ")).toStdString();
    const int fileDialogs = Dialogs.FileDialogs;
    const qsizetype infos = Dialogs.Infos.size();

    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_TRUE(DeviceStarted(Screen->AudioPlayer()));
    EXPECT_FALSE(Screen->ppsbPlaySur->isEnabled());
    EXPECT_NE(Screen->ppsbPlaySur->grab().toImage(), usable) << "the disabled button looks as before";
    EXPECT_EQ(QApplication::focusWidget(), Screen->Transport()->psbStop)
        << NameOf(QApplication::focusWidget()).toStdString();
    Clock->Run(200);

    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_EQ(Dialogs.FileDialogs, fileDialogs) << "a save dialog opened";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(DeviceStarted(Screen->AudioPlayer()));
    EXPECT_TRUE(Screen->ppsbPlaySur->isEnabled());

    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_EQ(Dialogs.FileDialogs, fileDialogs);
    EXPECT_EQ(Dialogs.Infos.size(), infos);
    EXPECT_FALSE(DeviceStarted(Screen->AudioPlayer()));
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_EQ(Screen->ppsbPlaySur->grab().toImage(), usable);
}

// The transport's play and pause buttons share a place: Space on play starts
// the lesson and leaves the focus on pause, where the next Space pauses and
// the one after resumes; the subtitle switches after them stay as they were.
// Space on the record button starts a recording and the next one stops it.
TEST_F(StudySpeak, SpaceOnAButtonThatGivesWayActsOnTheButtonInItsPlace)
{
    Open({1000, 1000});
    Record(500);
    QApplication::setActiveWindow(Screen.get());
    ProcessEvents();
    TStudyTransport* bar = Screen->Transport();
    QStringList passed;
    ASSERT_TRUE(TabTo(Screen.get(), bar->psbPlay, passed)) << passed.join(QStringLiteral(", ")).toStdString();
    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_TRUE(Screen->AudioPlayer()->IsPlaying());
    EXPECT_EQ(QApplication::focusWidget(), bar->psbPause) << NameOf(QApplication::focusWidget()).toStdString();
    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_TRUE(DeviceStarted(Screen->AudioPlayer()));
    EXPECT_FALSE(Screen->AudioPlayer()->IsPlaying());
    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_TRUE(Screen->AudioPlayer()->IsPlaying());
    EXPECT_TRUE(bar->ppsbEnglish->ButtonEnabled());
    EXPECT_TRUE(bar->ppsbChina->ButtonEnabled());
    Clock->RunToStop(5000);
    // Played to its end: the play button is back and has the focus.
    EXPECT_EQ(QApplication::focusWidget(), bar->psbPlay);

    ASSERT_TRUE(TabTo(Screen.get(), Screen->psbNoRecord, passed)) << passed.join(QStringLiteral(", ")).toStdString();
    const int starts = Recorder->Starts;
    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_TRUE(Screen->RecordingLook());
    EXPECT_EQ(QApplication::focusWidget(), Screen->psbRecord);
    PressKey(Screen.get(), Qt::Key_Space);
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_EQ(Recorder->Starts, starts + 1);
    EXPECT_EQ(QApplication::focusWidget(), Screen->psbNoRecord);
    EXPECT_EQ(Dialogs.FileDialogs, 0);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
}

TEST_F(StudySpeak, EachFinishedRecordingWritesOneRowWithItsLengthAtTheStop)
{
    Open({1000, 1000, 1000});
    Screen->Grid->SetRow(1);
    Screen->psbNoRecordClick();
    EXPECT_TRUE(Screen->RecordingLook());
    EXPECT_TRUE(Screen->RecordTimer->isActive());
    EXPECT_FALSE(Screen->ppsbSaveRecord->isEnabled());
    Recorder->Position = 2300;
    Screen->RecordTimerTimer();
    EXPECT_EQ(Screen->labRecordTime->text(), QStringLiteral("录音时长：00:00:02"));
    Recorder->Position = 3400;
    Recorder->DeferStop = true;
    Screen->psbNoRecordClick();
    EXPECT_FALSE(Screen->RecordingLook());
    // The row waits for the complete file; a click meanwhile starts nothing.
    EXPECT_TRUE(SpeakRows().isEmpty());
    Screen->psbNoRecordClick();
    EXPECT_FALSE(Screen->RecordingLook());
    ProcessEvents();
    EXPECT_EQ(SpeakRows().size(), 1);
    Recorder->DeferStop = false;
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_TRUE(Screen->ppsbSaveRecord->isEnabled());
    EXPECT_TRUE(Screen->psbPlayRecord->isEnabled());

    // A recording shorter than one timer tick keeps its own length.
    Screen->Grid->SetRow(2);
    Record(600);
    const QList<TSpeakRow> rows = SpeakRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Name, SystemPara.UserInfo.UserName);
    EXPECT_EQ(rows[0].CostTime, 3);
    EXPECT_EQ(rows[0].Size, 44 + 3400 * 44100 / 1000 * 4);
    EXPECT_EQ(rows[0].Content, QStringLiteral("Sentence 2"));
    EXPECT_EQ(rows[1].CostTime, 0);
    EXPECT_EQ(rows[1].Content, QStringLiteral("Sentence 3"));
    EXPECT_EQ(rows[1].Size, QFileInfo(Work()).size());

    // With the English column hidden the content is empty.
    Screen->sbDisEnglishClick();
    Record(1000);
    EXPECT_EQ(SpeakRows().value(2).Content, QString());
}

TEST_F(StudySpeak, ListeningWhileRecordingStopsItPlaysItAndWritesNoRow)
{
    Open({1000, 1000});
    Recorder->DeferStop = true;
    Screen->psbNoRecordClick();
    Recorder->Position = 1500;
    Screen->psbPlayRecordClick();
    EXPECT_FALSE(Screen->RecordingLook());
    // The recording plays once its file is complete.
    EXPECT_FALSE(Screen->RecordPlayer()->FileOpen());
    ProcessEvents();
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_EQ(Recorder->Stops, 1);
    EXPECT_TRUE(SpeakRows().isEmpty());
    EXPECT_EQ(Screen->labRecordTime->text(), QStringLiteral("录音时长：00:00:01"));
    TPiboAudioPlay* recording = Screen->RecordPlayer();
    EXPECT_TRUE(recording->IsPlaying());
    EXPECT_EQ(recording->TotalTime(), 1500);
    EXPECT_TRUE(Screen->PlayRecordTimer->isActive());
    RunRecording(2000);
    EXPECT_FALSE(recording->IsPlaying());
    EXPECT_FALSE(Screen->PlayRecordTimer->isActive());

    // A new recording replaces the file; listening reads the new one.
    Record(700);
    Screen->psbPlayRecordClick();
    ProcessEvents();
    EXPECT_EQ(recording->TotalTime(), 700);
    RunRecording(1000);
}

TEST_F(StudySpeak, CompareplaysTheRecordingAfterTheLesson)
{
    Open({500, 500});
    Record(800);
    Screen->ppsbComparePlayClick();
    EXPECT_TRUE(Screen->CompareMode());
    EXPECT_TRUE(Screen->AudioPlayer()->IsPlaying());
    EXPECT_FALSE(Screen->psbPlayRecord->isEnabled());
    EXPECT_FALSE(Screen->RecordPlayer()->IsPlaying());
    Clock->RunToStop(3000);
    // The lesson is over: the recording plays.
    EXPECT_TRUE(Screen->RecordPlayer()->IsPlaying());
    EXPECT_TRUE(Screen->CompareMode());
    RunRecording(1500);
    EXPECT_FALSE(Screen->RecordPlayer()->IsPlaying());
    EXPECT_FALSE(Screen->CompareMode());
    EXPECT_TRUE(Screen->psbPlayRecord->isEnabled());
}

TEST_F(StudySpeak, SavingTheRecording)
{
    Open({500});
    // Without a recording.
    QFile::remove(Work());
    Dialogs.Files << Env.File(QStringLiteral("none"));
    Screen->ppsbSaveRecordClick();
    EXPECT_EQ(Dialogs.Infos.value(0), QStringLiteral("您没有进行过录音！"));
    EXPECT_FALSE(QFile::exists(Env.File(QStringLiteral("none.mp3"))));

    Record(1200);
    Dialogs.Files << Env.File(QStringLiteral("x.MP3"));
    Screen->ppsbSaveRecordClick();
    EXPECT_EQ(Dialogs.Infos.value(1), QStringLiteral("保存录音文件成功！"));
    EXPECT_TRUE(QFile::exists(Env.File(QStringLiteral("x.MP3.mp3"))));
    EXPECT_NEAR(VideoFixtures::ProbeDurationMs(Env.File(QStringLiteral("x.MP3.mp3"))), 1200, 150);
}

// The whole-lesson export of the speak screen hands the lesson's ".plrc" on
// as it is (the browse screen writes an ".lrc" instead); an export beside
// the lesson under its own name leaves the ".plrc" in place.
TEST_F(StudySpeak, WholeLessonExportCopiesThePlrc)
{
    Open({600, 600});
    QFile source(Env.File(QStringLiteral("temp/lesson.plrc")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray plrc = source.readAll();
    source.close();
    ASSERT_FALSE(plrc.isEmpty());
    struct Case {
        const char* chosen;
        const char* mp3;
        const char* subtitle;
    } cases[] = {
        {"whole", "whole.mp3", "whole.plrc"},
        {"upper.MP3", "upper.MP3.mp3", "upper.MP3.plrc"},
        {"temp/lesson.mp3", "temp/lesson.mp3", "temp/lesson.plrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Dialogs.Files << Env.File(QString::fromUtf8(c.chosen));
        Screen->miAllExportMp3Click();
        const QString mp3 = Env.File(QString::fromUtf8(c.mp3));
        EXPECT_TRUE(QFile::exists(mp3));
        QFile copy(Env.File(QString::fromUtf8(c.subtitle)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), plrc);
        const QFileInfo info(mp3);
        EXPECT_FALSE(QFile::exists(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".lrc")));
    }
    EXPECT_EQ(Dialogs.Infos, QStringList(3, QStringLiteral("导出MP3文件成功！")));
}

// The ".plrc" handed on by the whole-lesson export replaces an older one
// only when whole: a disk that fills up while it is copied leaves the older
// file as it was.
TEST_F(StudySpeak, AWholeLessonExportThatCannotCopyThePlrcWholeKeepsTheOlderOne)
{
    Open({600, 600});
    // A subtitle far longer than the lesson's sound and its MP3.
    QFile source(Env.File(QStringLiteral("temp/lesson.plrc")));
    ASSERT_TRUE(source.open(QIODevice::Append));
    source.write(QByteArray(200000, 'w'));
    source.close();
    const QString older = Env.File(QStringLiteral("export/whole.plrc"));
    QDir().mkpath(QFileInfo(older).absolutePath());
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("00:00.00\r\nan older subtitle\r\n\r\n");
    file.close();

    Dialogs.Files << Env.File(QStringLiteral("export/whole"));
    {
        const TFileSizeLimit full(100000);
        ASSERT_TRUE(full.Ok());
        Screen->miAllExportMp3Click();
    }
    EXPECT_GT(QFileInfo(Env.File(QStringLiteral("export/whole.mp3"))).size(), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("00:00.00\r\nan older subtitle\r\n\r\n"));
    file.close();
    EXPECT_EQ(QDir(Env.File(QStringLiteral("export"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("whole.mp3"), QStringLiteral("whole.plrc")}));
    // The export does not say it succeeded.
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    EXPECT_TRUE(Dialogs.Infos.last().startsWith(QStringLiteral("导出MP3文件失败"))) << Dialogs.Infos.last().toStdString();
}

TEST_F(StudySpeak, ARecorderThatCannotStartLeavesTheIdleLook)
{
    Open({500});
    Recorder->FailStart = true;
    Screen->psbNoRecordClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("No wave-in device is present")});
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_TRUE(Screen->ppsbSaveRecord->isEnabled());
    EXPECT_TRUE(SpeakRows().isEmpty());
    // The next click tries again.
    Recorder->FailStart = false;
    Record(900);
    EXPECT_EQ(SpeakRows().size(), 1);
}

// A recording that cannot start (the sound server gone, the only
// microphone unplugged), its recorder reporting the stop of the device it
// closed again: no row is written, and the last recording stays as it was,
// to listen to and to save, with its row.
TEST_F(StudySpeak, ARecordingThatCannotStartWritesNoRowAndKeepsTheLastOne)
{
    Open({500, 500});
    Screen->Grid->SetRow(1);
    ClickRecordBarButton(Screen->psbNoRecord);
    Recorder->Position = 1300;
    ClickRecordBarButton(Screen->psbRecord);
    const QList<TSpeakRow> before = SpeakRows();
    ASSERT_EQ(before.size(), 1);
    const QByteArray recording = FileBytes(Work());
    ASSERT_FALSE(recording.isEmpty());

    Recorder->FailStart = true;
    Recorder->ReportStopOnFailedStart = true;
    Screen->Grid->SetRow(0);
    ClickRecordBarButton(Screen->psbNoRecord);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("WaveInStart: The audio driver failed to enable.")});
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    ExpectLastRecordingKept(before, Work(), recording);
    EXPECT_EQ(Screen->labRecordTime->text(), QStringLiteral("录音时长：00:00:01"));
    EXPECT_TRUE(Screen->psbPlayRecord->isEnabled());
    EXPECT_TRUE(Screen->ppsbSaveRecord->isEnabled());
    EXPECT_EQ(QDir(Env.File(QStringLiteral("temp"))).entryList({QStringLiteral("RecordTmp*")}, QDir::Files),
              QStringList{QStringLiteral("RecordTmp.wav")});

    // Listened to and saved as it was.
    ClickRecordBarButton(Screen->psbPlayRecord);
    EXPECT_EQ(Screen->RecordPlayer()->TotalTime(), 1300);
    RunRecording(1500);
    Dialogs.Files << Env.File(QStringLiteral("kept"));
    ClickRecordBarButton(Screen->ppsbSaveRecord);
    EXPECT_EQ(Dialogs.Infos.value(1), QStringLiteral("保存录音文件成功！"));
    EXPECT_NEAR(VideoFixtures::ProbeDurationMs(Env.File(QStringLiteral("kept.mp3"))), 1300, 150);

    // The next start that succeeds records anew.
    Recorder->FailStart = false;
    Record(700);
    EXPECT_EQ(SpeakRows().size(), 2);
}

TEST_F(StudySpeak, ARecorderThatStopsByItselfIsFollowedAndLoggedOnce)
{
    Open({500, 500});
    Screen->psbNoRecordClick();
    Recorder->Position = 2500;
    Screen->RecordTimerTimer();
    Recorder->Position = 4200;
    Recorder->Stop();  // a full disk
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_TRUE(Screen->ppsbSaveRecord->isEnabled());
    QList<TSpeakRow> rows = SpeakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Size, QFileInfo(Work()).size());
    EXPECT_EQ(rows[0].CostTime, 4);
    // The next click starts a new recording rather than logging the old again.
    Screen->psbNoRecordClick();
    EXPECT_TRUE(Screen->RecordingLook());
    EXPECT_EQ(Recorder->Starts, 2);
    EXPECT_EQ(SpeakRows().size(), 1);
    Recorder->Position = 100;
    Screen->psbNoRecordClick();
}

// Runs inside StudySpeakSmallDisk, in a mount namespace of its own: the
// recording and the lesson (whole, and sentence by sentence) are saved onto
// a disk with more free than 64 KiB but less than each MP3 needs, then onto
// the same disk mounted read-only: each failure names the file and says why.
TEST_F(StudySpeak, OnASmallDiskEveryFailedSaveSaysWhy)
{
    if (!InOwnMountNamespace())
        GTEST_SKIP() << "runs inside StudySpeakSmallDisk, in a mount namespace of its own";
    // Sentences of 14 s: their clips take more than 100 KiB at 8 kHz too.
    Open({14000, 14000});
    Record(10000);
    const QString out = Env.File(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(out));
    TSmallDisk disk(out, 1024);
    ASSERT_TRUE(disk.Active()) << disk.Refusal().toStdString();
    ASSERT_TRUE(disk.LeaveFree(100 * 1024));
    const auto told = [](const char* failed, const QString& file, int error) {
        return QString::fromUtf8(failed) + u'\n' + file + QStringLiteral("（") +
               QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral("）");
    };
    const auto saveEach = [&] {
        Dialogs.Infos.clear();
        Dialogs.Files << out + QStringLiteral("/mine");
        ClickRecordBarButton(Screen->ppsbSaveRecord);
        Dialogs.Files << out + QStringLiteral("/whole");
        Screen->miAllExportMp3Click();
        Boxes.Folders << out;
        Screen->miExportAllClick();
    };
    const auto expectTold = [&](int error) {
        EXPECT_EQ(Dialogs.Infos, (QStringList{told("保存录音文件失败！", out + QStringLiteral("/mine.mp3"), error),
                                              told("导出MP3文件失败！", out + QStringLiteral("/whole.mp3"), error),
                                              told("导出MP3文件失败！", out + QStringLiteral("/lesson/lesson_0.mp3"),
                                                   error)}));
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("lesson")});
        EXPECT_TRUE(QDir(out + QStringLiteral("/lesson")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    };
    {
        SCOPED_TRACE("full");
        saveEach();
        expectTold(ENOSPC);
    }
    {
        SCOPED_TRACE("read-only");
        ASSERT_TRUE(disk.MakeReadOnly());
        saveEach();
        expectTold(EROFS);
    }
}

TEST(StudySpeakSmallDisk, EveryFailedSaveOfTheSpeakScreenSaysWhy)
{
    const QString inner = QStringLiteral("StudySpeak.OnASmallDiskEveryFailedSaveSaysWhy");
    QString output;
    const TChildTestResult result = RunInOwnMountNamespace(inner, output);
    if (result == TChildTestResult::NotAllowed)
        GTEST_SKIP() << "no mount namespace of a process's own here: " << output.toStdString();
    EXPECT_EQ(result, TChildTestResult::Passed) << output.right(8000).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + inner)) << output.right(8000).toStdString();
}

TEST_F(StudySpeak, RestartWithNothingCheckedIsRefusedInTheSystemBox)
{
    Open({500, 500});
    Screen->ppcbAll->SetChecked(false);
    Screen->ppcbAllClick();
    Screen->Transport()->psbRestartClick();
    EXPECT_EQ(Boxes.Boxes, QStringList{QStringLiteral("提示信息|请选择要播放的项！")});
    Screen->ppsbPlaySur->PerformClick();
    Screen->ppsbComparePlayClick();
    EXPECT_EQ(Dialogs.Infos, QStringList(2, QStringLiteral("请选择要播放的项！")));
    EXPECT_FALSE(Screen->AudioPlayer()->IsPlaying());
    // The refused compare stays set until a stop.
    EXPECT_TRUE(Screen->CompareMode());
    EXPECT_FALSE(Screen->psbPlayRecord->isEnabled());
    Screen->Transport()->psbStopClick();
    EXPECT_FALSE(Screen->CompareMode());
}

// ------------------------------------------------------------ the wave-in recorder

// Runs its action when it goes, whatever the test's end; once, in the last
// place it was moved to.
struct TAtEnd {
    explicit TAtEnd(std::function<void()> run) : Run(std::move(run)) {}
    TAtEnd(TAtEnd&& other) noexcept : Run(std::exchange(other.Run, nullptr)) {}
    TAtEnd& operator=(TAtEnd&&) = delete;
    ~TAtEnd()
    {
        if (Run)
            Run();
    }

    std::function<void()> Run;
};

class StudySpeakRecording : public TScreenTest {
protected:
    void FreeScreen() override { Screen.reset(); }
    void Open(TTestAudioSystem* supplied)
    {
        (void)supplied;
        const QString wav = Env.File(QStringLiteral("temp/lesson.wav"));
        WriteToneLesson(wav, {1000, 1000});
        Screen = std::make_unique<TFrmStudySpeak>();
        Screen->SetMediaFile(wav);
        Screen->resize(900, 650);
        Screen->show();
        ProcessEvents();
    }
    QString Work() const { return Env.File(QStringLiteral("temp/RecordTmp.wav")); }
    // Whatever the test's end: the screen goes, the test system returns and
    // every stream of the real one is closed (before a source of the test
    // goes).
    template <class TReal>
    TAtEnd EndOnRealSystem(TReal& real)
    {
        return TAtEnd{[this, &real] {
            Screen.reset();
            ProcessEvents();
            SetAudioSystem(&System);
            real->CloseAllStreams();
        }};
    }

    // Record and stop pressed where they are drawn, a second of recording
    // apart; then the screen's study records number rows.
    void RecordASecond(qsizetype rows)
    {
        ClickRecordBarButton(Screen->psbNoRecord);
        ASSERT_TRUE(Screen->RecordingLook()) << Dialogs.Infos.join(u'|').toStdString();
        ASSERT_TRUE(RunEventsUntil([&] { return Screen->WaveRecorder()->PositionMs() >= 1000; }));
        ClickRecordBarButton(Screen->psbRecord);
        ASSERT_TRUE(RunEventsUntil([&] { return SpeakRows().size() == rows; }));
    }

    std::unique_ptr<TFrmStudySpeak> Screen;
};

TEST_F(StudySpeakRecording, ARecordingIsCdQualityStereoAndLoggedOnce)
{
    const QByteArray tone = SoxTone(44100, 2, 16, 1.5);
    ASSERT_FALSE(tone.isEmpty());
    System.SupplyInput(0, tone);
    Open(&System);
    Screen->Grid->SetRow(1);
    Screen->psbNoRecordClick();
    ASSERT_TRUE(Screen->RecordingLook());
    System.AdvanceMs(1500);
    ASSERT_TRUE(RunEventsUntil([&] { return Screen->WaveRecorder()->PositionMs() >= 1500; }));
    Screen->RecordTimerTimer();
    EXPECT_EQ(Screen->labRecordTime->text(), QStringLiteral("录音时长：00:00:01"));
    Screen->psbNoRecordClick();
    EXPECT_FALSE(Screen->RecordingLook());
    ASSERT_TRUE(RunEventsUntil([&] { return !SpeakRows().isEmpty(); }));
    EXPECT_TRUE(SoxiAccepts(Work(), 44100, 2, 16));
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(Work(), contents));
    EXPECT_EQ(contents.Data.left(tone.size()), tone);
    const QList<TSpeakRow> rows = SpeakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Size, QFileInfo(Work()).size());
    EXPECT_EQ(rows[0].CostTime, 1);
    EXPECT_EQ(rows[0].Content, QStringLiteral("Sentence 2"));
    EXPECT_EQ(System.OpenInputStreamCount(), 0);

    // Listening while a new recording runs ends it without a row.
    Screen->psbNoRecordClick();
    System.AdvanceMs(300);
    Screen->psbPlayRecordClick();
    EXPECT_FALSE(Screen->RecordingLook());
    ASSERT_TRUE(RunEventsUntil([&] { return Screen->RecordPlayer()->FileOpen(); }));
    EXPECT_EQ(SpeakRows().size(), 1);
    EXPECT_EQ(Screen->RecordPlayer()->TotalTime(), 300);
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

TEST_F(StudySpeakRecording, WithoutAnInputDeviceTheScreenSaysSoAndStaysIdle)
{
    System.SetInputDeviceCount(0);
    Open(&System);
    Screen->psbNoRecordClick();
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    EXPECT_FALSE(Dialogs.Infos[0].isEmpty());
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_FALSE(Screen->RecordTimer->isActive());
    EXPECT_TRUE(SpeakRows().isEmpty());
}

// The sound server's default source (the null source on the test machine).
TEST_F(StudySpeakRecording, RecordsFromTheSoundServer)
{
    auto real = CreateQtAudioSystem();
    ASSERT_TRUE(real) << MultimediaModuleError().toStdString();
    if (real->InputDeviceCount() == 0)
        GTEST_SKIP() << "no sound server answers";
    SetAudioSystem(real.get());
    Open(nullptr);
    Screen->psbNoRecordClick();
    ASSERT_TRUE(Screen->RecordingLook());
    ASSERT_TRUE(RunEventsUntil([&] { return Screen->WaveRecorder()->PositionMs() >= 1000; }));
    Screen->psbNoRecordClick();
    ASSERT_TRUE(RunEventsUntil([&] { return !SpeakRows().isEmpty(); }));
    EXPECT_TRUE(SoxiAccepts(Work(), 44100, 2, 16));
    const QList<TSpeakRow> rows = SpeakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Size, QFileInfo(Work()).size());
    EXPECT_GE(rows[0].CostTime, 1);
    EXPECT_EQ(rows[0].Content, QStringLiteral("Sentence 1"));
    Screen.reset();
    ProcessEvents();
    SetAudioSystem(&System);
    real->CloseAllStreams();
    EXPECT_EQ(real->LiveStreamCount(), 0);
}

// The test system's outputs (the lesson plays on its virtual clock) and the
// real system's inputs, the default input taken to be the given one: the
// screens record from the default device, and the sound server's default
// source is not a test's to change.
class TRecordFromSystem : public TAudioSystem {
public:
    TRecordFromSystem(TAudioSystem& outputs, TAudioSystem& inputs, int input)
        : FOutputs(outputs), FInputs(inputs), FInput(input)
    {
    }
    int OutputDeviceCount() override { return FOutputs.OutputDeviceCount(); }
    int GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps) override
    {
        return FOutputs.GetOutputDeviceCaps(deviceId, caps);
    }
    int OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                   std::unique_ptr<TAudioOutputStream>& stream) override
    {
        return FOutputs.OpenOutput(deviceId, format, queryOnly, std::move(callback), stream);
    }
    int GetOutputVolume(int deviceId, TAudioVolume& volume) override
    {
        return FOutputs.GetOutputVolume(deviceId, volume);
    }
    int SetOutputVolume(int deviceId, TAudioVolume volume) override
    {
        return FOutputs.SetOutputVolume(deviceId, volume);
    }
    int InputDeviceCount() override { return FInputs.InputDeviceCount(); }
    int GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps) override
    {
        return FInputs.GetInputDeviceCaps(Mapped(deviceId), caps);
    }
    int OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                  std::unique_ptr<TAudioInputStream>& stream) override
    {
        return FInputs.OpenInput(Mapped(deviceId), format, queryOnly, std::move(callback), stream);
    }

private:
    int Mapped(int deviceId) const { return deviceId == AudioDefaultDevice ? FInput : deviceId; }

    TAudioSystem& FOutputs;
    TAudioSystem& FInputs;
    int FInput;
};

// Runs inside a test of this program that starts it in a process of its own
// on a private sound server with two sources (ThisProcessServer names
// its socket; without it the test is skipped): the screen is open, its lesson
// playing on the test system and its recordings made from the server's
// default source.
class StudySpeakOnServer : public StudySpeakRecording {
protected:
    void SetUp() override
    {
        StudySpeakRecording::SetUp();
        if (!ThisProcessServer(Socket, Kind))
            GTEST_SKIP() << "runs inside the test that starts it on its private sound server";
        // As in the program: a failure no caller takes shows in the box.
        Errors = std::make_unique<TShowInfoExceptionHandler>();
        Real = CreateQtAudioSystem();
        ASSERT_TRUE(Real) << MultimediaModuleError().toStdString();
        ASSERT_EQ(Real->InputDeviceCount(), 2);
        FromDefault = std::make_unique<TRecordFromSystem>(System, *Real, AudioDefaultDevice);
        SetAudioSystem(FromDefault.get());
        RealEnd = std::make_unique<TAtEnd>(EndOnRealSystem(Real));
        Open(nullptr);
    }
    void TearDown() override
    {
        RealEnd.reset();
        Errors.reset();
        StudySpeakRecording::TearDown();
    }

    // A second of the second sentence recorded from source "b" as the
    // default, and logged: the rows and the recording after it.
    void RecordTheSecondSentenceFromB(QList<TSpeakRow>& rows, QByteArray& recording)
    {
        ASSERT_TRUE(SetDefaultSourceAt(Socket, QStringLiteral("b")));
        Screen->Grid->SetRow(1);
        ASSERT_NO_FATAL_FAILURE(RecordASecond(1));
        rows = SpeakRows();
        recording = FileBytes(Work());
        ASSERT_GT(recording.size(), 44);
    }

    QString Socket;
    TSoundServerKind Kind = TSoundServerKind::PulseAudio;
    std::unique_ptr<TQtAudioSystem> Real;
    std::unique_ptr<TRecordFromSystem> FromDefault;
    std::unique_ptr<TAtEnd> RealEnd;
    std::unique_ptr<TShowInfoExceptionHandler> Errors;
};

// A sound server source that hands its sound over two seconds at once (as a
// server does whose latency is long) while the learner records: the
// recording holds every second the source delivered, the length shown is
// that length, and the MP3 saved from it lasts as long. Runs inside the test
// below on a private PulseAudio, where no other program's source moves the
// number the source is chosen by.
class StudySpeakBurstsOnServer : public StudySpeakRecording {
protected:
    void SetUp() override
    {
        StudySpeakRecording::SetUp();
        QString socket;
        TSoundServerKind kind;
        if (!ThisProcessServer(socket, kind))
            GTEST_SKIP() << "runs inside the test that starts it on its private sound server";
    }
};

TEST_F(StudySpeakBurstsOnServer, ARecordingFromASourceThatDeliversInBurstsKeepsEverySecond)
{
    auto real = CreateQtAudioSystem();
    ASSERT_TRUE(real) << MultimediaModuleError().toStdString();
    constexpr std::int64_t BurstFrames = 2 * 44100;
    constexpr int Bursts = 3;
    {
        TPipeSource source;
        ASSERT_TRUE(source.Loaded());
        const int device = source.WaitListed(*real);
        ASSERT_NE(device, -2);
        TRecordFromSystem recordFromSource(System, *real, device);
        SetAudioSystem(&recordFromSource);
        const TAtEnd atEnd = EndOnRealSystem(real);
        Open(nullptr);
        ClickRecordBarButton(Screen->psbNoRecord);
        ASSERT_TRUE(Screen->RecordingLook());
        for (int burst = 0; burst < Bursts; ++burst) {
            ASSERT_TRUE(source.Write(CountingFrames(burst * BurstFrames, BurstFrames)));
            // The screen's own timer looks at the recorder every 100 ms;
            // lost frames are never counted: the wait ends at its safety net.
            const qint64 ms = (burst + 1) * 2000;
            if (!RunEventsUntil([&] { return Screen->WaveRecorder()->PositionMs() >= ms; }, 10000)) {
                ADD_FAILURE() << "burst " << burst << ": recorded " << Screen->WaveRecorder()->PositionMs()
                              << " ms, not " << ms;
                break;
            }
        }
        EXPECT_TRUE(RunEventsUntil(
            [&] { return Screen->labRecordTime->text() == QStringLiteral("录音时长：00:00:06"); }, 10000))
            << Screen->labRecordTime->text().toStdString();
        ClickRecordBarButton(Screen->psbRecord);
        EXPECT_FALSE(Screen->RecordingLook());
        ASSERT_TRUE(RunEventsUntil([&] { return !SpeakRows().isEmpty(); }));
        EXPECT_EQ(Screen->labRecordTime->text(), QStringLiteral("录音时长：00:00:06"));
        const QList<TSpeakRow> rows = SpeakRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].CostTime, 6);
        TWaveContents contents;
        ASSERT_TRUE(ReadWaveContents(Work(), contents));
        EXPECT_EQ(BytesDifference(contents.Data, CountingFrames(0, Bursts * BurstFrames)), "");

        // Saved as MP3, as long as what was recorded (within 5 %).
        Dialogs.Files << Env.File(QStringLiteral("spoken"));
        ClickRecordBarButton(Screen->ppsbSaveRecord);
        EXPECT_EQ(Dialogs.Infos.value(0), QStringLiteral("保存录音文件成功！"));
        EXPECT_NEAR(VideoFixtures::ProbeDurationMs(Env.File(QStringLiteral("spoken.mp3"))), 6000, 300);
    }
    EXPECT_EQ(real->LiveStreamCount(), 0);
}

TEST(StudySpeakRecordingOnServer, ARecordingFromASourceThatDeliversInBurstsKeepsEverySecond)
{
    RunCaseOnPrivateServer(
        QStringLiteral("StudySpeakBurstsOnServer.ARecordingFromASourceThatDeliversInBurstsKeepsEverySecond"),
        TSoundServerKind::PulseAudio);
}

// The recording's work file holds a sine of frequency. A sine source of
// PulseAudio delivers faster than real time: what it delivered beyond the
// recorder's buffers when the stop came is left out, but the ring of buffers
// filled first (20 of 4096 bytes) is in the file. It is mostly that tone: a
// busy server may drop a moment of it, or break it up for a moment.
void ExpectWorkTone(const QString& work, double frequency)
{
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(work, contents));
    EXPECT_GE(contents.Data.size(), 20 * 4096);
    EXPECT_GE(ShareOfTone(contents.Data, 2, 44100, frequency), 0.5)
        << DescribeTones(FirstChannel(contents.Data, 2), 44100);
}

// Runs inside StudySpeakPrivateServer: the learner sets the server's default
// source while the screen stays open, and each recording holds the sound of
// the default at its start ("b", listed second, then "a").
TEST_F(StudySpeakOnServer, EachRecordingHoldsTheDefaultSourceOfItsStart)
{
    const struct {
        const char* Source;
        double Hertz;
    } takes[] = {{"b", 1000}, {"a", 440}};
    for (qsizetype take = 0; take < 2; ++take) {
        SCOPED_TRACE(takes[take].Source);
        ASSERT_TRUE(SetDefaultSourceAt(Socket, QString::fromLatin1(takes[take].Source)));
        ASSERT_NO_FATAL_FAILURE(RecordASecond(take + 1));
        ExpectWorkTone(Work(), takes[take].Hertz);
    }
}

// How long the source a recording asks for may take to answer: the design's
// two seconds. The waits below allow twice that, for a busy machine: a
// limit against a hang, not a measure.
constexpr int SourceAnswerDesignMs = 2000;
constexpr int SourceAnswerHangMs = 2 * SourceAnswerDesignMs;

// Runs inside StudySpeakPrivateServer: the microphone (the server's default
// source) is one the server calls ready and that gives no sound when record
// is pressed (on PulseAudio held suspended, on PipeWire one whose graph never
// runs: TSilentSource). The click returns at once with the recording look,
// and the window answers while the source is awaited: its timer ticks
// throughout, and "隐藏原文" clicked meanwhile hides the English column. The
// source never records: the box says that the microphone does not answer;
// no row is written, the last recording stays, nothing of the attempt is
// left. Once the microphone gives sound again, it records the next take.
TEST_F(StudySpeakOnServer, AMicrophoneThatGivesNoSoundSaysSoWhileTheWindowAnswers)
{
    QList<TSpeakRow> before;
    QByteArray recording;
    ASSERT_NO_FATAL_FAILURE(RecordTheSecondSentenceFromB(before, recording));

    auto silent = std::make_unique<TSilentSource>(Socket, Kind);
    ASSERT_TRUE(silent->Loaded());
    ASSERT_GE(silent->WaitListed(*Real), 0);
    ASSERT_TRUE(SetDefaultSourceAt(Socket, silent->Name()));
    Screen->Grid->SetRow(0);
    // A learner's click comes once the window has run its events: what was
    // asked of the server before it (the source listed) is over, and the
    // click's own questions have their own time.
    QCoreApplication::processEvents();
    TWindowTicks ticks;
    const qint64 clickAt = ticks.Clock.elapsed();
    ClickRecordBarButton(Screen->psbNoRecord);
    EXPECT_TRUE(Screen->RecordingLook());
    ASSERT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    // A click while the source is awaited acts.
    ASSERT_TRUE(RunEventsUntil([&] { return ticks.At.size() >= 3; }));
    ClickRecordBarButton(Screen->sbDisEnglish);
    EXPECT_EQ(Screen->sbDisEnglish->text(), QStringLiteral("显示原文"));
    ASSERT_TRUE(Dialogs.Infos.isEmpty()) << "the source was not awaited long enough to click during the wait";

    ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Infos.isEmpty(); }, SourceAnswerHangMs))
        << "no answer within " << SourceAnswerHangMs << " ms; the take stood at "
        << Screen->WaveRecorder()->PositionMs() << " ms";
    const qint64 answeredAt = ticks.Clock.elapsed();
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    EXPECT_TRUE(Dialogs.Infos[0].startsWith(QStringLiteral("WaveInStart:")) &&
                Dialogs.Infos[0].endsWith(QStringLiteral("The microphone does not answer.")))
        << Dialogs.Infos[0].toStdString();
    EXPECT_TRUE(ticks.TickedThroughout(clickAt, answeredAt, 2)) << ticks.Told(clickAt, answeredAt);
    EXPECT_FALSE(Screen->RecordingLook());
    ExpectLastRecordingKept(before, Work(), recording);
    EXPECT_FALSE(QFile::exists(Work() + QStringLiteral(".kept")));
    EXPECT_TRUE(RunEventsUntil([&] { return Real->LiveStreamCount() == 0; }));

    // The microphone gives sound again: the next take records.
    silent.reset();
    ASSERT_TRUE(SetDefaultSourceAt(Socket, QStringLiteral("b")));
    ASSERT_NO_FATAL_FAILURE(RecordASecond(2));
    ExpectWorkTone(Work(), 1000);
    EXPECT_EQ(Dialogs.Infos.size(), 1);
}

// Runs inside StudySpeakPipeWireServer: PipeWire wakes a source held
// suspended for a recording, and the take records; so does the next one,
// after the source's resume.
TEST_F(StudySpeakOnServer, AMicrophoneHeldSuspendedIsWokenByPipeWire)
{
    if (Kind != TSoundServerKind::PipeWire)
        GTEST_SKIP() << "PipeWire's own way";
    QList<TSpeakRow> before;
    QByteArray recording;
    ASSERT_NO_FATAL_FAILURE(RecordTheSecondSentenceFromB(before, recording));

    ASSERT_TRUE(PactlAt(Socket, {QStringLiteral("suspend-source"), QStringLiteral("b"), QStringLiteral("1")}));
    ASSERT_NO_FATAL_FAILURE(RecordASecond(2));
    ExpectWorkTone(Work(), 1000);
    ASSERT_TRUE(PactlAt(Socket, {QStringLiteral("suspend-source"), QStringLiteral("b"), QStringLiteral("0")}));
    ASSERT_NO_FATAL_FAILURE(RecordASecond(3));
    ExpectWorkTone(Work(), 1000);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
}

// Runs inside StudySpeakPrivateServer: the sound server goes away while a
// take records. The take ends with a message and is kept as a stopped one
// is (its row, its sound); the program goes on, and once a server is there
// again (a new one, named to the program as the old one was), the next take
// records from it.
TEST_F(StudySpeakOnServer, AServerThatGoesAwayDuringATakeEndsItAndKeepsIt)
{
    ASSERT_TRUE(SetDefaultSourceAt(Socket, QStringLiteral("b")));
    Screen->Grid->SetRow(1);
    ClickRecordBarButton(Screen->psbNoRecord);
    ASSERT_TRUE(Screen->RecordingLook());
    ASSERT_TRUE(RunEventsUntil([&] { return Screen->WaveRecorder()->PositionMs() >= 1000; }));
    ASSERT_TRUE(EndServerAt(Socket, Kind));
    ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Infos.isEmpty(); }, 10000)) << "the take did not end";
    EXPECT_TRUE(Dialogs.Infos[0].startsWith(QStringLiteral("WaveIn")) &&
                Dialogs.Infos[0].endsWith(QStringLiteral("The microphone does not answer.")))
        << Dialogs.Infos[0].toStdString();
    EXPECT_FALSE(Screen->RecordingLook());
    ASSERT_TRUE(RunEventsUntil([&] { return SpeakRows().size() == 1; }));
    const QList<TSpeakRow> rows = SpeakRows();
    EXPECT_GE(rows[0].CostTime, 1);
    EXPECT_EQ(rows[0].Content, QStringLiteral("Sentence 2"));
    EXPECT_EQ(rows[0].Size, QFileInfo(Work()).size());
    ExpectWorkTone(Work(), 1000);
    EXPECT_TRUE(RunEventsUntil([&] { return Real->LiveStreamCount() == 0; }));

    // A server again, where the program looks for one.
    TPrivateSoundServer again(Kind);
    ASSERT_TRUE(again.Ready()) << again.Log().toStdString();
    qputenv("PULSE_SERVER", again.Address().toUtf8());
    ASSERT_TRUE(SetDefaultSourceAt(again.Socket(), QStringLiteral("a")));
    {
        QTimer look;
        look.start(50);
        ASSERT_TRUE(RunEventsUntil([&] { return Real->InputDeviceCount() == 2; }, 20000));
    }
    Screen->Grid->SetRow(0);
    ASSERT_NO_FATAL_FAILURE(RecordASecond(2));
    ExpectWorkTone(Work(), 440);
    EXPECT_EQ(Dialogs.Infos.size(), 1);
}

// The cases above and below, each in a process of its own on a private
// server of each kind.
class StudySpeakPrivateServer : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(StudySpeakPrivateServer, TheScreenRecordsTheSourceTheLearnerChoseAsTheServersDefault)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.EachRecordingHoldsTheDefaultSourceOfItsStart"),
                           GetParam());
}

// The number of inputs system lists reaches count: false when that did not
// happen within timeoutMs (a safety net against a hang, not a measure).
bool WaitInputCount(TAudioSystem& system, int count, int timeoutMs = 10000)
{
    // The sound server's list reaches the system's without an event of ours:
    // looked at again every 50 ms.
    QTimer look;
    look.start(50);
    return RunEventsUntil([&] { return system.InputDeviceCount() == count; }, timeoutMs);
}

// Runs inside the test StudySpeakPrivateServer names: both microphones are
// unplugged while the screen is open, the next start says there is none;
// one is plugged in, the next start records it; it is unplugged again, the
// next start says there is none.
TEST_F(StudySpeakOnServer, MicrophonesPluggedInOrRemovedCountAtTheNextStart)
{
    const QString none = QStringLiteral("No wave audio recording device found");

    ASSERT_TRUE(RemoveToneSources(Socket, Kind));
    ASSERT_TRUE(WaitInputCount(*Real, 0));
    ClickRecordBarButton(Screen->psbNoRecord);
    EXPECT_EQ(Dialogs.Infos, QStringList{none});
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_TRUE(SpeakRows().isEmpty());

    TToneSource plugged(Socket, Kind, QStringLiteral("c"), 700);
    ASSERT_TRUE(plugged.Loaded());
    ASSERT_TRUE(WaitInputCount(*Real, 1));
    ASSERT_NO_FATAL_FAILURE(RecordASecond(1));
    ExpectWorkTone(Work(), 700);
    EXPECT_EQ(Dialogs.Infos.size(), 1);

    ASSERT_TRUE(RemoveToneSources(Socket, Kind));
    ASSERT_TRUE(WaitInputCount(*Real, 0));
    ClickRecordBarButton(Screen->psbNoRecord);
    EXPECT_EQ(Dialogs.Infos, (QStringList{none, none}));
    EXPECT_FALSE(Screen->RecordingLook());
    EXPECT_EQ(SpeakRows().size(), 1);
}

// Runs inside StudySpeakPrivateServer: the sound server is held still (it
// takes connections and answers nothing, as a server that hangs) when
// record is pressed. The window answers throughout the wait: the question
// for the default microphone and the microphone's start each wait two
// seconds at most (twice that for a busy machine, against a hang). The box
// says that the microphone does not answer, no row is written and the last
// recording stays; once the server goes on, the next take records.
TEST_F(StudySpeakOnServer, AServerHeldStillWhenRecordIsPressedSaysSoWhileTheWindowAnswers)
{
    QList<TSpeakRow> before;
    QByteArray recording;
    ASSERT_NO_FATAL_FAILURE(RecordTheSecondSentenceFromB(before, recording));

    Screen->Grid->SetRow(0);
    {
        // Let go of on every way out: a server held still holds every step
        // after this one.
        struct TLetGo {
            QString Socket;
            ~TLetGo() { FreezeServerAt(Socket, false); }
        } letGo{Socket};
        ASSERT_TRUE(FreezeServerAt(Socket, true));
        TWindowTicks ticks;
        const qint64 clickAt = ticks.Clock.elapsed();
        ClickRecordBarButton(Screen->psbNoRecord);
        ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Infos.isEmpty(); }, 2 * (2 * SourceAnswerDesignMs)))
            << "no answer within " << 2 * (2 * SourceAnswerDesignMs) << " ms";
        const qint64 answeredAt = ticks.Clock.elapsed();
        EXPECT_TRUE(ticks.TickedThroughout(clickAt, answeredAt, 3)) << ticks.Told(clickAt, answeredAt);
    }
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    EXPECT_TRUE(Dialogs.Infos[0].startsWith(QStringLiteral("WaveIn")) &&
                Dialogs.Infos[0].endsWith(QStringLiteral("The microphone does not answer.")))
        << Dialogs.Infos[0].toStdString();
    EXPECT_FALSE(Screen->RecordingLook());
    ExpectLastRecordingKept(before, Work(), recording);
    EXPECT_TRUE(RunEventsUntil([&] { return Real->LiveStreamCount() == 0; }));

    ASSERT_NO_FATAL_FAILURE(RecordASecond(2));
    ExpectWorkTone(Work(), 1000);
    EXPECT_EQ(Dialogs.Infos.size(), 1);
}

// Runs inside the test StudySpeakPrivateServer names: a recording is made
// and logged; the sound server then ends while the screen is open, and
// record is pressed. The box says the recording could not start; no row is
// written, the one before stays as it was, and so does the recording.
TEST_F(StudySpeakOnServer, ARecordingThatCannotStartWritesNoRow)
{
    QList<TSpeakRow> before;
    QByteArray recording;
    ASSERT_NO_FATAL_FAILURE(RecordTheSecondSentenceFromB(before, recording));

    // The server ends; pactl reaches it no more.
    ASSERT_TRUE(EndServerAt(Socket, Kind));
    {
        QTimer look;
        look.start(50);
        ASSERT_TRUE(LookUntil([&] { return !PactlAt(Socket, {QStringLiteral("info")}); }, 10000));
    }
    Screen->Grid->SetRow(0);
    ClickRecordBarButton(Screen->psbNoRecord);
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    std::cout << "The box says: " << Dialogs.Infos[0].toStdString() << "\n";
    EXPECT_TRUE(Dialogs.Infos[0].startsWith(QStringLiteral("WaveIn")) ||
                Dialogs.Infos[0] == QStringLiteral("No wave audio recording device found"))
        << Dialogs.Infos[0].toStdString();
    EXPECT_FALSE(Screen->RecordingLook());
    ExpectLastRecordingKept(before, Work(), recording);
}

TEST_P(StudySpeakPrivateServer, AMicrophonePluggedInOrRemovedWhileTheScreenIsOpenCountsAtTheNextStart)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.MicrophonesPluggedInOrRemovedCountAtTheNextStart"),
                           GetParam());
}

TEST_P(StudySpeakPrivateServer, ARecordingThatCannotStartWritesNoRow)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.ARecordingThatCannotStartWritesNoRow"), GetParam());
}

TEST_P(StudySpeakPrivateServer, AMicrophoneThatGivesNoSoundSaysSoWhileTheWindowAnswers)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.AMicrophoneThatGivesNoSoundSaysSoWhileTheWindowAnswers"),
                           GetParam());
}

TEST(StudySpeakPipeWireServer, AMicrophoneHeldSuspendedIsWokenForATake)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.AMicrophoneHeldSuspendedIsWokenByPipeWire"),
                           TSoundServerKind::PipeWire);
}

TEST_P(StudySpeakPrivateServer, AServerHeldStillWhenRecordIsPressedSaysSoWhileTheWindowAnswers)
{
    RunCaseOnPrivateServer(
        QStringLiteral("StudySpeakOnServer.AServerHeldStillWhenRecordIsPressedSaysSoWhileTheWindowAnswers"), GetParam());
}

TEST_P(StudySpeakPrivateServer, AServerThatGoesAwayDuringATakeEndsItAndKeepsIt)
{
    RunCaseOnPrivateServer(QStringLiteral("StudySpeakOnServer.AServerThatGoesAwayDuringATakeEndsItAndKeepsIt"),
                           GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, StudySpeakPrivateServer, ::testing::ValuesIn(SoundServerKinds),
                         TSoundServerCaseName());

// ------------------------------------------------------------ video

class VStudySpeak : public TSpeakTest {
protected:
    void SetUp() override
    {
        TSpeakTest::SetUp();
        LetVideosPlay();
    }
    void FreeScreen() override { Screen.reset(); }

    std::unique_ptr<TFrmVStudySpeak> Screen;
};

TEST_F(VStudySpeak, CompareStartsTheVideoAndTheRecordingTogether)
{
    const QString video = Env.File(QStringLiteral("temp/rgb.avi"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), video));
    Env.Write(QStringLiteral("temp/rgb.srt"), QByteArray("1\r\n00:00:00,000 --> 00:00:03,000\r\nAll\r\n全\r\n\r\n"));
    Screen = std::make_unique<TFrmVStudySpeak>();
    Screen->SetMediaFile(video);
    Screen->resize(900, 700);
    Screen->show();
    ProcessEvents();
    TPiboVideoClass* player = Screen->VideoPlayer();
    EXPECT_TRUE(Screen->pcbSelect->Checked());
    EXPECT_EQ(player->VideoPlayType(), vptAll);
    EXPECT_FALSE(Screen->psbPlayRecord->isEnabled());

    TScriptedRecorder* recorder = TScriptedRecorder::Last;
    Screen->psbNoRecordClick();
    recorder->Position = 1000;
    Screen->psbNoRecordClick();
    EXPECT_TRUE(Screen->psbPlayRecord->isEnabled());
    ASSERT_EQ(SpeakRows().size(), 1);
    EXPECT_EQ(SpeakRows()[0].Content, QStringLiteral("All"));

    Screen->ppsbComparePlayClick();
    EXPECT_TRUE(Screen->PlayRecordTimer->isActive());
    EXPECT_TRUE(Screen->WaveOut() && DeviceStartedOut(Screen->WaveOut()));
    EXPECT_TRUE(VideoFixtures::WaitFor([&] { return player->VideoPlayState() == vpsPlay; }));
    // The recording plays to its end on the virtual clock.
    for (int i = 0; i < 100 && DeviceStartedOut(Screen->WaveOut()); ++i) {
        System.AdvanceMs(20);
        VideoFixtures::WaitFor([] { return false; }, 1);
    }
    EXPECT_TRUE(VideoFixtures::WaitFor([&] { return !Screen->PlayRecordTimer->isActive(); }));
    // The recording's second was played whole, beside the video's own sound
    // (which goes to the same output).
    EXPECT_GE(System.Played(0).size(), 1000 * 44100 / 1000 * 4);
    Screen->Transport()->psbStopClick();
    EXPECT_TRUE(VideoFixtures::WaitFor([&] { return player->VideoPlayState() == vpsStop; }));

    // Saving goes through a converter of its own.
    Dialogs.Files << Env.File(QStringLiteral("mine"));
    Screen->ppsbSaveRecordClick();
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("保存录音文件成功！")});
    EXPECT_TRUE(QFile::exists(Env.File(QStringLiteral("mine.mp3"))));
}

TEST_F(VStudySpeak, PlayAllPlaysEveryCueAndUncheckedPlaysTheCheckedOnly)
{
    Screen = std::make_unique<TFrmVStudySpeak>();
    CheckVideoPlayModes(Env, Dialogs, *Screen);
}

}  // namespace
