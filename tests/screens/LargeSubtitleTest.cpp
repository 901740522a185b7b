// A lesson whose own subtitle is just under the most the program reads
// (16 MiB) opens in the audio study screens while the window answers: the
// subtitle is read off the window's thread, the window runs its events
// meanwhile, and no player is ever seen with one lesson's file and another's
// sentences.

#include "ScreensTestSupport.h"

#include "AnsiText.h"
#include "TestSupport.h"
#include "UCommonFun.h"
#include "UFrmBrowseRecite.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboStringGrid.h"
#include "UStudyScreen.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Sentence i of the large lesson starts at i * SentenceMs: some 140,000
// sentences, each a line of text and its translation.
constexpr int SentenceMs = 10;

QString EnglishOf(int i)
{
    return QStringLiteral("Sentence %1 of a long lesson, read out at an even pace by the teacher.").arg(i + 1);
}

QString ChinaOf(int i)
{
    return QStringLiteral("第%1句，老师读得不快不慢。").arg(i + 1);
}

// A silent WAV (mono, 16 bits, 8000 Hz) a second longer than its ".plrc",
// which holds as many sentences as stay under the largest subtitle the
// program reads; returns how many.
int WriteLargeLesson(const QString& wav)
{
    QByteArray plrc;
    int count = 0;
    for (;; ++count) {
        const QByteArray sentence = StringToAnsi(MSecToLrcTime(count * SentenceMs) + QStringLiteral("\r\n") +
                                                 EnglishOf(count) + QStringLiteral("\r\n") + ChinaOf(count) +
                                                 QStringLiteral("\r\n"));
        if (plrc.size() + sentence.size() >= MaxSubtitleFileSize)
            break;
        plrc += sentence;
    }
    const int rate = 8000;
    WritePcmWave(wav, 1, rate, QByteArray(qsizetype(count * SentenceMs + 1000) * rate / 1000 * 2, '\0'));
    QFile file(ChangeFileExt(wav, QStringLiteral(".plrc")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(plrc), plrc.size());
    EXPECT_GT(plrc.size(), MaxSubtitleFileSize - 1024);
    return count;
}

// The sentences of the large lesson of count sentences as a player holds
// them: all there, the first and the last as written, the last running to
// the end of the player's file.
void ExpectLargeLesson(const TPiboAudioPlay* player, int count)
{
    ASSERT_EQ(player->Count(), count);
    const TAudioLrcItems& items = player->AudioLrcItems();
    EXPECT_EQ(items.first().StartTime, QStringLiteral("00:00.00"));
    EXPECT_EQ(items.first().English, EnglishOf(0));
    EXPECT_EQ(items.first().China, ChinaOf(0));
    EXPECT_EQ(items.first().EndTime, MSecToLrcTime(SentenceMs));
    EXPECT_EQ(items.last().StartTime, MSecToLrcTime((count - 1) * SentenceMs));
    EXPECT_EQ(items.last().English, EnglishOf(count - 1));
    EXPECT_EQ(items.last().China, ChinaOf(count - 1));
    EXPECT_EQ(items.last().EndTime, MSecToLrcTime(player->TotalTime()));
}

// A player's file and how many sentences it holds.
struct TSeen {
    QString File;
    int Count;
};

// What the window's timers see of a screen's players while a lesson opens,
// and when the read ended: the moment the player took the large lesson's
// sentences (its report of the sentence made current, which follows at
// once). The players have their own reports back when it goes.
struct TOpeningWatch {
    TOpeningWatch(const TWindowTicks& ticks, int count) : Ticks(ticks), Count(count) {}
    ~TOpeningWatch()
    {
        for (const auto& [player, report] : Reports)
            if (player)
                player->OnPlayIndexChange = report;
    }
    TOpeningWatch(const TOpeningWatch&) = delete;
    TOpeningWatch& operator=(const TOpeningWatch&) = delete;

    // One look at every player of form, at a turn of the window's loop.
    // The first look at a player hooks its report of the current sentence.
    void Look(QWidget* form)
    {
        if (FirstLook < 0)
            FirstLook = Ticks.Clock.elapsed();
        for (TPiboAudioPlay* player : form->findChildren<TPiboAudioPlay*>()) {
            Seen.push_back({player->FileName(), player->Count()});
            Hook(player);
        }
    }
    void Hook(TPiboAudioPlay* player)
    {
        if (std::any_of(Reports.begin(), Reports.end(), [player](const auto& hooked) { return hooked.first == player; }))
            return;
        Reports.emplace_back(player, player->OnPlayIndexChange);
        player->OnPlayIndexChange = [this, player, report = player->OnPlayIndexChange](QObject* sender, int q) {
            if (Taken < 0 && player->Count() == Count)
                Taken = Ticks.Clock.elapsed();
            if (report)
                report(sender, q);
        };
    }

    const TWindowTicks& Ticks;
    const int Count;
    std::vector<TSeen> Seen;
    std::vector<std::pair<QPointer<TPiboAudioPlay>, TPlayIndexChange>> Reports;
    qint64 FirstLook = -1;  // ms of the ticks' clock
    qint64 Taken = -1;
};

class LargeSubtitle : public TScreenTest {
protected:
    void FreeScreen() override { Screen.reset(); }

    // Runs open with a timer of the window looking at the screen's players
    // every 5 ms; expects the window to have run its events in every fifth
    // of the read (from its first turn inside open, the screen's parts made,
    // to the moment the player took the sentences; what the screen does
    // with them afterwards, such as filling its grid, is its own work on
    // the window's thread), and every player seen meanwhile to be as it was
    // before or as it is after: holding the file with all of its count
    // sentences. Beside many busy programs the window's thread may wait
    // most of a second for its turn, a seventh of a read that then lasts
    // seconds; before, it ran no event from the show to the filled screen.
    void OpenWatched(const TSeen& before, const QString& file, int count, const std::function<void()>& open)
    {
        TWindowTicks ticks;
        TOpeningWatch watch(ticks, count);
        for (TPiboAudioPlay* player : Screen->findChildren<TPiboAudioPlay*>())
            watch.Hook(player);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] { watch.Look(Screen.get()); });
        look.start(5);
        open();
        look.stop();
        ticks.Stop();
        ASSERT_GE(watch.FirstLook, 0) << "the window ran no event during the opening";
        ASSERT_GT(watch.Taken, watch.FirstLook) << "the sentences came before the window ran an event";
        EXPECT_TRUE(ticks.TickedThroughout(watch.FirstLook, watch.Taken, 5))
            << ticks.Told(watch.FirstLook, watch.Taken);
        EXPECT_FALSE(watch.Seen.empty());
        int mixed = 0;
        for (const TSeen& seen : watch.Seen) {
            if ((seen.File == before.File && seen.Count == before.Count) || (seen.File == file && seen.Count == count))
                continue;
            if (mixed++ == 0)
                ADD_FAILURE() << "a player seen with " << seen.Count << " sentences and the file \""
                              << seen.File.toStdString() << '"';
        }
        EXPECT_EQ(mixed, 0);
    }

    std::unique_ptr<TForm> Screen;
};

// Every audio screen that reads the lesson's subtitle as it opens: the
// window runs its events throughout the read (before, none from the show to
// the filled screen, about a second on an idle machine), and once open the
// lesson's player holds every sentence.
TEST_F(LargeSubtitle, EveryAudioScreenOpensTheLessonWhileTheWindowAnswers)
{
    RegisterStudyScreens();
    const QString wav = Env.File(QStringLiteral("media/large.wav"));
    const int count = WriteLargeLesson(wav);
    for (const char* name : {"FrmBrowseRecite", "FrmStudySpeak", "FrmSingleSentence", "FrmFreeSentence",
                             "FrmTranslateTrain", "FrmWordMake"}) {
        SCOPED_TRACE(name);
        Screen.reset(CreateRegisteredForm(QString::fromLatin1(name), nullptr));
        TStudyScreen* screen = AsStudyScreen(Screen.get());
        ASSERT_NE(screen, nullptr);
        screen->SetMediaFile(wav);
        Screen->resize(900, 600);
        OpenWatched({QString(), 0}, wav, count, [&] { Screen->show(); });
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();

        const TPiboAudioPlay* lesson = nullptr;
        for (const TPiboAudioPlay* player : Screen->findChildren<TPiboAudioPlay*>())
            if (player->FileName() == wav)
                lesson = player;
        ASSERT_NE(lesson, nullptr);
        EXPECT_EQ(lesson->TotalTime(), count * SentenceMs + 1000);
        ExpectLargeLesson(lesson, count);
        Screen.reset();
        ProcessEvents();
    }
}

// A screen open on a small lesson takes up the large one (the main window's
// new lesson) or reads the large subtitle that took the place of its own:
// the window answers throughout the read, and meanwhile the player and the
// grid show the lesson as it was before, never the new file with the old
// sentences or a grid of other rows; then the new sentences all at once.
TEST_F(LargeSubtitle, AReloadShowsTheLessonBeforeOrAfterNeverAMix)
{
    const QString small = Env.File(QStringLiteral("media/small.wav"));
    const QString large = Env.File(QStringLiteral("media/large.wav"));
    const int count = WriteLargeLesson(large);
    struct TCase {
        const char* Name;
        bool NewFile;  // ReloadFile onto the large lesson; else ReloadSubtitle of the small one
    };
    for (const TCase& c : {TCase{"ReloadFile", true}, TCase{"ReloadSubtitle", false}}) {
        SCOPED_TRACE(c.Name);
        WriteToneLesson(small, {600, 600, 600});
        auto* screen = new TFrmBrowseRecite();
        Screen.reset(screen);
        screen->SetMediaFile(small);
        screen->resize(900, 600);
        screen->show();
        ProcessEvents();
        ASSERT_EQ(screen->AudioPlayer()->Count(), 3);
        ASSERT_EQ(screen->Grid->RowCount(), 3);
        const QString after = c.NewFile ? large : small;
        if (c.NewFile) {
            screen->SetMediaFile(large);
        } else {
            ASSERT_TRUE(QFile::remove(ChangeFileExt(small, QStringLiteral(".plrc"))));
            ASSERT_TRUE(QFile::copy(ChangeFileExt(large, QStringLiteral(".plrc")),
                                    ChangeFileExt(small, QStringLiteral(".plrc"))));
        }

        // The grid's rows beside the player's sentences, as the window's
        // timers see them.
        std::vector<std::pair<int, int>> rows;
        QTimer watchRows;
        QObject::connect(&watchRows, &QTimer::timeout,
                         [&] { rows.emplace_back(screen->AudioPlayer()->Count(), screen->Grid->RowCount()); });
        watchRows.start(5);
        OpenWatched({small, 3}, after, count, [&] {
            if (c.NewFile)
                screen->ReloadFile();
            else
                screen->ReloadSubtitle();
        });
        watchRows.stop();
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();

        EXPECT_FALSE(rows.empty());
        const auto apart = std::find_if(rows.begin(), rows.end(), [count](const std::pair<int, int>& seen) {
            return seen != std::pair(3, 3) && seen != std::pair(count, count);
        });
        if (apart != rows.end())
            ADD_FAILURE() << apart->first << " sentences seen in " << apart->second << " rows";
        EXPECT_EQ(screen->AudioPlayer()->FileName(), after);
        ExpectLargeLesson(screen->AudioPlayer(), count);
        EXPECT_EQ(screen->Grid->RowCount(), count);
        EXPECT_EQ(screen->Grid->GetCells(1, count - 1), EnglishOf(count - 1));
        Screen.reset();
        ProcessEvents();
    }
}

}  // namespace
