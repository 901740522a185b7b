// The sentence-based video player: fitting the picture, following the cues
// on a seeking interface whose position the test sets, and real playback.

#include "UPiboVideoClass.h"

#include "AnsweredInfoBoxes.h"
#include "DSGraph.h"
#include "Forms.h"
#include "TestSupport.h"
#include "UCommonFun.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"
#include "VideoFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace VideoFixtures;

namespace {

// ------------------------------------------------------------ a graph the test moves

// Seeking with a position set by the test; a seek moves it.
class TFakeSeeking : public IMediaSeeking {
public:
    // The test sets and reads milliseconds; the interface counts in units of 100 ns, 10000 to a
    // millisecond. A duration of 8000 here is handed out as 80,000,000.
    std::int64_t DurationMs = 0;
    std::int64_t CurrentMs = 0;
    // The targets of the absolute seeks in ms, in the order they came. A seek to the place already
    // reached is recorded too, so a test can tell a needless seek from none.
    QList<std::int64_t> Seeks;

    HResult GetDuration(std::int64_t& duration) override
    {
        duration = DurationMs * 10000;
        return S_OK;
    }
    HResult GetCurrentPosition(std::int64_t& current) override
    {
        current = CurrentMs * 10000;
        return S_OK;
    }
    // The stop position is the duration, so the fake video has no earlier end than its last
    // moment.
    HResult GetStopPosition(std::int64_t& stop) override
    {
        stop = DurationMs * 10000;
        return S_OK;
    }
    HResult SetPositions(std::int64_t* current, std::uint32_t flags, std::int64_t*, std::uint32_t) override
    {
        // The low two bits of flags say how the position is meant. Only an absolute one with a
        // value moves the fake; any other call returns S_OK and leaves no trace in Seeks. The stop
        // position passed along is ignored.
        if (current && (flags & 3) == AM_SEEKING_AbsolutePositioning) {
            CurrentMs = *current / 10000;
            Seeks << CurrentMs;
        }
        return S_OK;
    }
    HResult SetRate(double) override { return S_OK; }
    HResult GetRate(double& rate) override
    {
        rate = 1;
        return S_OK;
    }
};

// Writes down the calls in order and does nothing else. Run starts no clock: the position stands
// still until a test or a seek moves it, which makes each tick repeatable.
class TFakeControl : public IMediaControl {
public:
    QStringList Calls;
    // When set, Stop throws after it has recorded its call, to act out a graph that fails while it
    // is being cleared.
    bool FailStop = false;

    HResult Run() override
    {
        Calls << "Run";
        return S_OK;
    }
    HResult Pause() override
    {
        Calls << "Pause";
        return S_OK;
    }
    HResult Stop() override
    {
        Calls << "Stop";
        if (FailStop)
            throw std::runtime_error("stop failed");
        return S_OK;
    }
    // Answers stopped even after Run, so the tests read the state from the player's VideoPlayState
    // and the commands from Calls.
    HResult GetState(std::int32_t, TFilterState& state) override
    {
        state = State_Stopped;
        return S_OK;
    }
};

// Gives the picture's size, from which the player works out where its window goes. A test changes
// the size before it calls SetFileName.
class TFakeVideo : public IBasicVideo {
public:
    int Width = 320;
    int Height = 240;
    HResult GetVideoWidth(std::int32_t& width) override
    {
        width = Width;
        return S_OK;
    }
    HResult GetVideoHeight(std::int32_t& height) override
    {
        height = Height;
        return S_OK;
    }
};

// A filter graph whose seeking, control and video size are the fakes above; what else is asked for
// goes to TFilterGraph. The fakes are shared pointers held as members, so the test sets and reads
// the very objects the player works on.
class TFakeGraph : public TFilterGraph {
public:
    std::shared_ptr<TFakeSeeking> Seeking = std::make_shared<TFakeSeeking>();
    std::shared_ptr<TFakeControl> Control = std::make_shared<TFakeControl>();
    std::shared_ptr<TFakeVideo> Video = std::make_shared<TFakeVideo>();

    std::shared_ptr<IGraphInterface> QueryInterface(const QUuid& iid) override
    {
        if (iid == IMediaSeeking::IID)
            return Seeking;
        if (iid == IMediaControl::IID)
            return Control;
        if (iid == IBasicVideo::IID)
            return Video;
        return TFilterGraph::QueryInterface(iid);
    }
};

// A cue as an .srt file writes it: times are text of the form hh:mm:ss,mmm.
struct TCue {
    const char* Start;
    const char* End;
    const char* English;
};

// A player on a fake graph, a lesson of the given cues and duration, and a
// record of what the player reports.
class FakePlayerTest : public ::testing::Test {
protected:
    // Builds a new player each time, so a test may call it in a loop; the assignment to Player
    // destroys the one before. The cues take the real way through an .srt file on disk, while the
    // video exists only as a name.
    void Load(std::initializer_list<TCue> cues, std::int64_t durationMs)
    {
        Graph = new TFakeGraph;
        Graph->Seeking->DurationMs = durationMs;
        Player = std::make_unique<TPiboVideoClass>(nullptr, Graph);
        // 58 of the 358 pixels in height go to the subtitle box, which leaves a panel of 400 x 300
        // for the picture.
        Player->resize(400, 358);
        Player->show();  // a hidden widget hears of its size only when shown
        TVideoLrcItems items;
        for (const TCue& cue : cues) {
            TVideoLrcItem item;
            item.StartTime = cue.Start;
            item.EndTime = cue.End;
            item.English = cue.English;
            item.China = QStringLiteral("中文");
            items << item;
        }
        const QString media = Dir.filePath("lesson.avi");  // never made: the fake graph plays
        ASSERT_TRUE(SaveSrtFile(items, Dir.filePath("lesson.srt")));
        // The video comes before its cues: its duration closes the last cue's NextStart, and makes
        // up the single cue of a lesson without an .srt file.
        Player->SetFileName(media);
        Player->LoadSrt(media);
        Player->OnVideoPlayIndexChange = [this](QObject*, int index) { Indexes << index; };
        Player->OnVideoProgress = [this](QObject*, std::int64_t ms) { Progress << ms; };
        Player->OnPlayOver = [this](QObject*) { ++Overs; };
        Player->OnVideoStateChange = [this](QObject*) { States << Player->VideoPlayState(); };
        // Wipes what the loading itself left in the graph's fakes, so a test's first expectations
        // see only its own calls.
        ClearRecords();
    }
    // Moves the position and lets the timer look at it.
    void TickAt(std::int64_t ms)
    {
        // Calling TimerTick directly puts each look at the position at a chosen moment, without
        // waiting. The position jumps to ms and does not pass through what lies between.
        Graph->Seeking->CurrentMs = ms;
        Player->TimerTick();
    }
    // Forgets the reports and the graph's calls, but not Overs, the position or the player's
    // state: a test that plays to the end more than once resets Overs itself.
    void ClearRecords()
    {
        Indexes.clear();
        Progress.clear();
        States.clear();
        Graph->Seeking->Seeks.clear();
        Graph->Control->Calls.clear();
    }

    QTemporaryDir Dir;
    // Valid only while this Player lives: a second Load or a reset of Player leaves the old
    // pointer dangling, so it is read afresh from here after each Load.
    TFakeGraph* Graph = nullptr;  // owned by the player
    std::unique_ptr<TPiboVideoClass> Player;
    QList<int> Indexes;
    QList<std::int64_t> Progress;
    QList<TVideoPlayState> States;
    int Overs = 0;
};

TEST_F(FakePlayerTest, LoadingTakesDurationAndMakesCueZeroCurrent)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}, {"00:00:05,000", "00:00:06,000", "two"}}, 8000);
    EXPECT_EQ(Player->TotalTime(), 8000);
    EXPECT_EQ(Player->Count(), 2);
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    // A cue's NextStart is the start of the cue after it; the last one has none after it and takes
    // the duration, 8000 ms.
    EXPECT_EQ(Player->VideoLrcItems().at(0).NextStart, "00:00:05,000");
    EXPECT_EQ(Player->VideoLrcItems().at(1).NextStart, "00:00:08,000");
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);

    // Without a path the list does not stay empty: one cue spans the whole video, from 0 to its
    // duration.
    Player->LoadSrt(QString(), true);
    ASSERT_EQ(Player->Count(), 1);
    EXPECT_EQ(Player->VideoLrcItems().at(0).StartTime, "00:00:00,000");
    EXPECT_EQ(Player->VideoLrcItems().at(0).EndTime, "00:00:08,000");
}

TEST_F(FakePlayerTest, VideoFitsThePanelCentred)
{
    // The expected picture keeps its proportions at the smaller of the two scales and is centred
    // in what is left. 1000 x 300 in 800 x 400: the scales are 0.8 and 1.33, so 0.8 gives 800 x
    // 240, and the 160 rows left over put its top at 80.
    const struct {
        int VideoW, VideoH, PanelW, PanelH;
        QRect Expected;
    } cases[] = {
        {640, 480, 800, 400, QRect(134, 0, 533, 400)},  // taller only: full height; 133.5 goes to 134
        {320, 240, 800, 600, QRect(0, 0, 800, 600)},    // smaller both ways: scaled up
        {1000, 300, 800, 400, QRect(0, 80, 800, 240)},  // wider only: full width
        {300, 1000, 800, 600, QRect(310, 0, 180, 600)}, // taller only: full height
        {1600, 600, 800, 400, QRect(0, 50, 800, 300)},  // larger both ways, wide
        {400, 400, 800, 600, QRect(100, 0, 600, 600)},  // smaller both ways, tall
    };
    Load({}, 3000);
    int n = 0;
    for (const auto& c : cases) {
        Graph->Video->Width = c.VideoW;
        Graph->Video->Height = c.VideoH;
        Player->resize(c.PanelW, c.PanelH + 58);
        // Both sizes are set before the video is opened, and each case opens a name of its own, so
        // no case rests on the picture fitted for the one before.
        Player->SetFileName(Dir.filePath(QStringLiteral("video%1.avi").arg(++n)));
        EXPECT_EQ(Player->VideoPanel()->size(), QSize(c.PanelW, c.PanelH));
        EXPECT_EQ(Player->VideoWindow()->geometry(), c.Expected) << c.VideoW << "x" << c.VideoH;
    }
    // A resized panel refits the picture.
    Player->resize(400, 300 + 58);
    // The last case's video of 400 x 400 is still open: in a panel of 400 x 300 it shrinks to 300
    // x 300, with 50 pixels free on each side.
    EXPECT_EQ(Player->VideoWindow()->geometry(), QRect(50, 0, 300, 300));
    // Without the subtitle box the panel takes the whole player.
    Player->SetHasLrDis(false);
    EXPECT_FALSE(Player->SubtitleBox()->isVisibleTo(Player.get()));
    EXPECT_EQ(Player->VideoPanel()->size(), QSize(400, 358));
}

TEST_F(FakePlayerTest, PlayingAllFollowsCuesThroughAGap)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}, {"00:00:05,000", "00:00:06,000", "two"}}, 8000);
    Player->Play();
    // Play begins at the current cue's start, 1000, and not at the beginning of the video.
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{1000});
    EXPECT_EQ(Graph->Control->Calls, QStringList{"Run"});
    EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
    EXPECT_TRUE(Indexes.isEmpty()) << "Play from the current cue reports nothing";

    TickAt(1500);
    EXPECT_EQ(Player->ShownEnglish(), "one");
    EXPECT_EQ(Player->ShownChina(), "中文");
    TickAt(3000);
    EXPECT_EQ(Player->ShownEnglish(), "") << "a gap between cues shows nothing";
    // Cue 0 stays current through the gap: the index moves on only when the next cue's start is
    // reached.
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    TickAt(5000);
    EXPECT_EQ(Player->PlayQueueIndex(), 1);
    EXPECT_EQ(Indexes, QList<int>{1});
    // The tick before moved to the cue; its lines are looked at one tick later, so the test does
    // not ask that they show within the same tick.
    TickAt(5000);
    EXPECT_EQ(Player->ShownEnglish(), "two");
    TickAt(6500);
    EXPECT_EQ(Player->ShownEnglish(), "");
    EXPECT_EQ(Overs, 0);
    // Each tick reports its position once, also when it has not changed since the last one: 5000
    // stands here twice.
    EXPECT_EQ(Progress, (QList<std::int64_t>{1500, 3000, 5000, 5000, 6500}));
    TickAt(8000);
    EXPECT_EQ(Overs, 1);
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    EXPECT_EQ(Graph->Control->Calls, QStringList{"Run"}) << "the end needs no stop";

    // Play at the end starts again at 0.
    ClearRecords();
    // This new start goes to 0, not to cue 0's start at 1000, and it reports the cue and the
    // position, which the first Play did not. So a tick at 500 can lie before the first cue.
    Player->Play();
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{0});
    EXPECT_EQ(Indexes, QList<int>{0});
    EXPECT_EQ(Progress, QList<std::int64_t>{0});
    EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
    TickAt(500);
    EXPECT_EQ(Player->ShownEnglish(), "") << "before the first cue nothing shows";
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
}

TEST_F(FakePlayerTest, LoopPlayStartsAgainAtTheEnd)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}}, 3000);
    Player->SetLoopPlay(true);
    Player->Play();
    ClearRecords();
    // Looping does not hide the end: the play is reported over and stopped first, then it runs
    // again from 0 rather than from the cue's start at 1000.
    TickAt(3000);
    EXPECT_EQ(Overs, 1);
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{0});
    EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
    EXPECT_EQ(States, (QList<TVideoPlayState>{vpsStop, vpsPlay}));
}

// A video that reaches its end while a tick's progress is being handled is
// over only after a tick has reported the end position: whoever follows the
// progress (a time shown, an audition's end) sees the end before the play
// is over.
TEST_F(FakePlayerTest, TheEndIsReportedBeforeThePlayIsOver)
{
    for (TVideoPlayType type : {vptAll, vptSelect}) {
        SCOPED_TRACE(int(type));
        Load({{"00:00:00,000", "00:00:03,000", "one"}}, 3000);
        // Ticked for both play types, though only vptSelect needs it: with no cue ticked that type
        // would have nothing to play.
        Player->SetSelected(0, true);
        Player->SetVideoPlayType(type);
        Player->Play();
        ClearRecords();
        // Moves the position while the tick at 2500 is still at work. A player that read the
        // position again after its report would find 3000 and end the play, although nobody had
        // yet been told of 3000.
        Player->OnVideoProgress = [this](QObject*, std::int64_t ms) {
            Progress << ms;
            Graph->Seeking->CurrentMs = 3000;  // played on to the end meanwhile
        };
        TickAt(2500);
        EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
        EXPECT_EQ(Overs, 0);
        // Goes without TickAt, as the handler has already left the position at 3000: this tick has
        // to report the end first and then finish.
        Player->TimerTick();
        EXPECT_EQ(Progress, (QList<std::int64_t>{2500, 3000}));
        EXPECT_EQ(Player->PlayTime(), 3000);
        EXPECT_EQ(Overs, 1);
        EXPECT_EQ(States, QList<TVideoPlayState>{vpsStop});
        // The next play type runs in the same test, and neither Load nor ClearRecords resets this
        // count.
        Overs = 0;
    }
}

TEST_F(FakePlayerTest, PlayingSelectedPassesUnselectedCuesWithoutLines)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"},
          {"00:00:03,000", "00:00:04,000", "two"},
          {"00:00:05,000", "00:00:06,000", "three"}},
         8000);
    Player->SetVideoPlayType(vptSelect);
    Player->SetSelected(0, true);
    Player->SetSelected(2, true);
    Player->Play();
    TickAt(1500);
    EXPECT_EQ(Player->ShownEnglish(), "one");
    TickAt(2500);
    EXPECT_EQ(Player->ShownEnglish(), "");
    // 3000 is the unticked cue's start. The index goes straight to the next ticked cue, 2, while
    // the video itself plays on towards that cue's start at 5000.
    TickAt(3000);
    EXPECT_EQ(Player->PlayQueueIndex(), 2) << "the unselected cue is passed over";
    EXPECT_EQ(Indexes, QList<int>{2});
    // The unticked cue's start, middle and end, then the gap after it: cue 2 is already current at
    // all four, yet its lines must wait for 5000.
    for (std::int64_t t : {3000, 3500, 4000, 4900}) {
        TickAt(t);
        EXPECT_EQ(Player->ShownEnglish(), "") << "the video plays through cue 2 without its lines at " << t;
    }
    TickAt(5000);
    EXPECT_EQ(Player->ShownEnglish(), "three");
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{1000}) << "never seeks by itself while playing";

    // Play on the last selected cue starts again at the first selected one.
    Player->Pause();
    ClearRecords();
    // Cue 2 is current and no ticked cue follows it, so Play does not resume at 5000 but goes
    // round to cue 0 and reports both its index and its start.
    Player->Play();
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{1000});
    EXPECT_EQ(Indexes, QList<int>{0});
    EXPECT_EQ(Progress, QList<std::int64_t>{1000});
}

TEST_F(FakePlayerTest, SelectedPlayStopsAfterTheLastSelectedCue)
{
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        Load({{"00:00:01,000", "00:00:02,000", "one"},
              {"00:00:03,000", "00:00:04,000", "two"},
              {"00:00:05,000", "00:00:06,000", "three"}},
             8000);
        Player->SetVideoPlayType(vptSelect);
        Player->SetLoopPlay(loop);
        Player->SetSelected(1, true);
        // Makes the ticked cue current before Play, so that the play starts at 3000 and not at cue
        // 0, which is not ticked.
        Player->SetPlayQueueIndex(1);
        Player->Play();
        ClearRecords();
        TickAt(3500);
        EXPECT_EQ(Player->ShownEnglish(), "two");
        // 5000 is the ticked cue's NextStart, a second after its own end. No ticked cue follows,
        // so the play returns to 3000 when looping and stops otherwise.
        TickAt(5000);
        if (loop) {
            EXPECT_EQ(Player->PlayQueueIndex(), 1);
            EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{3000});
            EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
        } else {
            // Here the graph has to be told to stop, unlike at the end of the video: there are
            // three more seconds it would play.
            EXPECT_EQ(Graph->Control->Calls, QStringList{"Stop"});
            EXPECT_EQ(Player->VideoPlayState(), vpsStop);
            EXPECT_EQ(Player->PlayQueueIndex(), 1);
        }
    }
}

TEST_F(FakePlayerTest, NothingSelectedLeavesSelectedOperationsWithoutEffect)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}, {"00:00:05,000", "00:00:06,000", "two"}}, 8000);
    // Cue 1 is current rather than 0, so that a wrong move to the first cue would show in the
    // index.
    Player->SetPlayQueueIndex(1);
    for (TVideoPlayType type : {vptSelect, vptAgain}) {
        Player->SetVideoPlayType(type);
        Player->Restart();
        Player->GotoFirst();
        Player->GotoLast();
        if (type == vptSelect)
            Player->Play();
        EXPECT_EQ(Player->PlayQueueIndex(), 1);
        EXPECT_TRUE(Graph->Seeking->Seeks.isEmpty());
        EXPECT_TRUE(Graph->Control->Calls.isEmpty());
        EXPECT_TRUE(Indexes.isEmpty());
        EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    }
    // The follow-up finds no cue to go to either: the video stops.
    Player->SetVideoPlayType(vptSelect);
    Player->SetSelected(0, true);
    Player->SetPlayQueueIndex(0);
    Player->Play();
    // The only tick is taken away while its cue plays. At 5000, where the next cue starts, there
    // is neither a ticked cue to go on to nor one to return to.
    Player->SetSelected(0, false);
    TickAt(5000);
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
}

TEST_F(FakePlayerTest, SkipKeepsTheCurrentCueValid)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"},
          {"00:00:05,000", "00:00:06,000", "two"},
          {"00:00:07,000", "00:00:08,000", "three"}},
         10000);
    // The target is From plus Delta, and the position lands exactly there, not at a cue's start.
    // 1500 + 2000 = 3500 lies between cue 0's end at 2000 and cue 1's start at 5000: cue 1 becomes
    // current, the position stays 3500.
    const struct {
        std::int64_t From, Delta;
        int Index;
        std::int64_t Position;
    } cases[] = {
        {1500, 2000, 1, 3500},  // a gap: the next cue
        {1500, -1000, 0, 500},  // before the first cue: the first
        {7500, 1500, 2, 9000},  // past the last cue's end: the last
        {1500, 4000, 1, 5500},  // inside a cue
        {5500, 500, 1, 6000},   // at a cue's end, which is inside it
    };
    for (const auto& c : cases) {
        // Every case starts from cue 0, whatever cue the case before left current.
        Player->GotoSentence(0);
        Player->Play();
        TickAt(c.From);
        ClearRecords();
        Player->Skip(c.Delta);
        EXPECT_EQ(Player->PlayQueueIndex(), c.Index) << c.From << " + " << c.Delta;
        EXPECT_EQ(Graph->Seeking->CurrentMs, c.Position);
        // The cue is reported even when it stays the same: in the second case cue 0 is current
        // before the skip and after it.
        EXPECT_EQ(Indexes, QList<int>{c.Index});
        EXPECT_EQ(Graph->Control->Calls, (QStringList{"Pause", "Run"})) << "playing stays playing";
        EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
    }
    // Past the end: the last cue, stopped at the end.
    TickAt(9000);
    // 9000 + 5000 is past the duration of 10000, so the skip ends at the video's end and the
    // playing stops.
    Player->Skip(5000);
    EXPECT_EQ(Player->PlayQueueIndex(), 2);
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    EXPECT_TRUE(Player->IsAtEnd());
    // Stopped: nothing moves.
    ClearRecords();
    // The player stands stopped now, and a stopped player takes no skip, not even one back into
    // the video.
    Player->Skip(-3000);
    EXPECT_TRUE(Graph->Seeking->Seeks.isEmpty());
}

TEST_F(FakePlayerTest, GotoOperationsByPlayState)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}, {"00:00:05,000", "00:00:06,000", "two"}}, 8000);
    // Stopped: the cue becomes current and shows, the position stays.
    Player->GotoSentence(1);
    EXPECT_EQ(Player->PlayQueueIndex(), 1);
    EXPECT_EQ(Player->ShownEnglish(), "two");
    EXPECT_EQ(Progress, QList<std::int64_t>{5000});
    EXPECT_TRUE(Indexes.isEmpty());
    EXPECT_TRUE(Graph->Seeking->Seeks.isEmpty());
    Player->GotoTime(0, 1500);
    EXPECT_EQ(Player->ShownEnglish(), "one");
    EXPECT_TRUE(Graph->Seeking->Seeks.isEmpty());

    // Paused: seeks and reports, stays paused.
    Player->Play();
    Player->Pause();
    ClearRecords();
    Player->GotoSentence(1);
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{5000});
    EXPECT_EQ(Indexes, QList<int>{1});
    EXPECT_EQ(Progress, QList<std::int64_t>{5000});
    Player->GotoTime(0, 1700);
    EXPECT_EQ(Graph->Seeking->CurrentMs, 1700);
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    EXPECT_EQ(Player->VideoPlayState(), vpsPause);
    // Goes back from 1700 to the start of the current cue, 0, which GotoTime had just made
    // current.
    Player->SeekSentenceStart();
    EXPECT_EQ(Progress.last(), 1000);

    // GotoLast in vptAll: the last cue, the end, stopped without telling the graph.
    ClearRecords();
    // Goes to the end of the video, 8000, and not to the last cue's start at 5000; being at the
    // end, the player counts as stopped.
    Player->GotoLast();
    EXPECT_EQ(Player->PlayQueueIndex(), 1);
    EXPECT_EQ(Indexes, QList<int>{1});
    EXPECT_EQ(Progress, QList<std::int64_t>{8000});
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    EXPECT_TRUE(Player->IsAtEnd());
    EXPECT_TRUE(Graph->Control->Calls.isEmpty());

    // GotoFirst in vptAll runs a stopped player from 0.
    ClearRecords();
    // The beginning of the video is meant, as with a new start after the end: 0, although cue 0
    // starts at 1000.
    Player->GotoFirst();
    EXPECT_EQ(Graph->Seeking->Seeks, QList<std::int64_t>{0});
    EXPECT_EQ(Graph->Control->Calls, QStringList{"Run"});
    EXPECT_EQ(Player->VideoPlayState(), vpsPlay);

    // An index outside the list changes nothing.
    ClearRecords();
    // The player is playing since GotoFirst, so the missing seek comes from the index being
    // refused and not from a stopped player's rule. One index lies past the list, the other below
    // it.
    Player->GotoSentence(5);
    Player->GotoTime(-1, 100);
    EXPECT_EQ(Player->PlayQueueIndex(), 0);
    EXPECT_TRUE(Graph->Seeking->Seeks.isEmpty());
}

TEST_F(FakePlayerTest, ExceptionsInTheTickAreSwallowed)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}}, 3000);
    Player->Play();
    // The handler belongs to a screen and may throw. The tick has to catch it, since an exception
    // must not travel through Qt's event loop.
    Player->OnVideoProgress = [](QObject*, std::int64_t) { throw std::runtime_error("screen failed"); };
    EXPECT_NO_THROW(TickAt(1500));
    // An empty handler is allowed, and the next tick works as usual: the failed one has not ended
    // the play.
    Player->OnVideoProgress = nullptr;
    TickAt(1500);
    EXPECT_EQ(Player->ShownEnglish(), "one");
}

TEST_F(FakePlayerTest, DestroyingReleasesEverythingWhenAStepFails)
{
    Load({{"00:00:01,000", "00:00:02,000", "one"}}, 3000);
    // A QPointer turns null when its object is destroyed, so these can still be asked once the
    // player is gone, when the plain Graph pointer must no longer be used.
    QPointer<TFilterGraph> graph = Graph;
    QPointer<TVideoWindow> window = Player->VideoWindow();
    QPointer<QWidget> panel = Player->VideoPanel();
    QPointer<TPaintBox> box = Player->SubtitleBox();
    Graph->Control->FailStop = true;  // clearing the graph fails
    // The stop that throws during the destruction must neither leave the destructor nor keep the
    // steps after it from running.
    EXPECT_NO_THROW(Player.reset());
    EXPECT_TRUE(graph.isNull());
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(box.isNull());
}

TEST_F(FakePlayerTest, SubtitleBoxShowsTheLinesAndSingsAlong)
{
    Load({{"00:00:01,000", "00:00:03,000", "Sing along with me"}}, 5000);
    Player->Play();
    // Draws the subtitle box into an image and counts the pixels with much red and green and
    // little blue; the line's progress is judged by that count growing, not by an exact width.
    const auto yellowPixels = [this] {
        const QImage image = Player->SubtitleBox()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 200 && c.blue() < 150;  // the sung colour
            }
        return count;
    };
    // The cue lasts from 1000 to 3000, so the three ticks look at its start, its half and its end.
    // The end still belongs to the cue, so the line is still drawn there.
    TickAt(1000);
    const int start = yellowPixels();
    TickAt(2000);
    const int middle = yellowPixels();
    TickAt(3000);
    const int end = yellowPixels();
    EXPECT_EQ(start, 0);
    EXPECT_GT(middle, 0);
    EXPECT_GT(end, middle);
    // Without the English line no sung colour is left, so the yellow counted before was that
    // line's.
    Player->SetDisEnglish(false);
    EXPECT_EQ(yellowPixels(), 0);
}

// ------------------------------------------------------------ real playback

class RealPlayerTest : public ::testing::Test {
protected:
    // The player is made without a graph of the test's, so time passes for real here: these tests
    // wait with events running instead of setting positions.
    void SetUp() override
    {
        Player = std::make_unique<TPiboVideoClass>();
        Player->resize(400, 358);
        Player->show();
        Player->OnVideoPlayIndexChange = [this](QObject*, int index) { Indexes << index; };
        Player->OnPlayOver = [this](QObject*) { ++Overs; };
    }
    // The lesson: the three-colour video with one cue inside each colour
    // (a frame at a colour's very first instant may still be the colour before).
    void LoadLesson(const char* video)
    {
        const QString source = File(video);
        const QString media = Dir.filePath(QFileInfo(source).fileName());
        // The copy lets the .srt file be written beside the video without touching the fixtures.
        // QFile::copy does not overwrite, so one test can load a given file name only once.
        ASSERT_TRUE(QFile::copy(source, media));
        TVideoLrcItems items;
        // The last cue ends at 2900, before the video does, so at the end of the play no line is
        // left showing.
        const char* times[][2] = {{"00:00:00,000", "00:00:00,900"},
                                  {"00:00:01,200", "00:00:01,900"},
                                  {"00:00:02,200", "00:00:02,900"}};
        const char* names[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            TVideoLrcItem item;
            item.StartTime = times[i][0];
            item.EndTime = times[i][1];
            item.English = names[i];
            item.China = QStringLiteral("颜色");
            items << item;
        }
        ASSERT_TRUE(SaveSrtFile(items, Dir.filePath(QFileInfo(media).completeBaseName() + ".srt")));
        Player->SetFileName(media);
        Player->LoadSrt(media);
    }

    // What the player is at, for a failure's message.
    std::string Where()
    {
        // Positions come in units of 100 ns and are divided down to ms below. Without a seeking
        // interface both stay -1, which the whole-number division prints as 0.
        std::int64_t current = -1, stop = -1;
        if (const auto seeking = Player->FilterGraph()->Query<IMediaSeeking>()) {
            seeking->GetCurrentPosition(current);
            seeking->GetStopPosition(stop);
        }
        return QStringLiteral("position %1 of %2, cue %3, state %4, colour %5")
            .arg(current / 10000)
            .arg(stop / 10000)
            .arg(Player->PlayQueueIndex())
            .arg(Player->VideoPlayState())
            .arg(QChar(MiddleColour(Player->VideoWindow()->grab().toImage())))
            .toStdString();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TPiboVideoClass> Player;
    QList<int> Indexes;
    int Overs = 0;
};

// A video lesson is played by the program's own player: opened, played and
// moved, it brings no other media framework into the process.
TEST(FirstVideoTest, PlayingAVideoLoadsNoOtherMediaFramework)
{
    TPiboVideoClass player;
    player.resize(400, 358);
    player.show();
    player.SetFileName(File(QStringLiteral("rgb.avi")));
    ASSERT_GT(player.TotalTime(), 0);
    player.Play();
    // Waits for half a second really played, so that whatever playing loads has been loaded before
    // the process is looked at.
    ASSERT_TRUE(WaitFor([&] { return player.PlayTime() >= 500; }));
    player.SeekTo(2000);
    player.Pause();
    // Linux lists here the files mapped into the process, libraries loaded at run time among them.
    // The list is of the whole process, so a library brought in by an earlier test in it would be
    // found as well.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libgst", "libQt6Multimedia"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded";
}

TEST_F(RealPlayerTest, PlaysALessonCueByCueToTheEnd)
{
    for (const char* video : {"rgb.avi", "rgb.wmv"}) {
        SCOPED_TRACE(video);
        // One player goes through both videos, so the records of the first have to go before the
        // second is played.
        Indexes.clear();
        Overs = 0;
        LoadLesson(video);
        EXPECT_NEAR(Player->TotalTime(), 3040, 60);
        EXPECT_EQ(Player->VideoWindow()->geometry(), QRect(0, 0, 400, 300));
        QStringList shown;
        // Progress comes many times during a cue; a text is noted only when it differs from the
        // last one, and gaps are passed over, which leaves one entry for each cue shown.
        Player->OnVideoProgress = [&](QObject*, std::int64_t) {
            if (!Player->ShownEnglish().isEmpty() && (shown.isEmpty() || shown.last() != Player->ShownEnglish()))
                shown << Player->ShownEnglish();
        };
        Player->Play();
        ASSERT_TRUE(WaitFor([&] { return Overs > 0; })) << Where();
        // Cue 0 is current before Play and therefore not reported.
        EXPECT_EQ(Indexes, (QList<int>{1, 2}));
        EXPECT_EQ(shown, (QStringList{"red", "green", "blue"}));
        EXPECT_EQ(Player->VideoPlayState(), vpsStop);
        EXPECT_TRUE(Player->IsAtEnd());
        EXPECT_EQ(Player->ShownEnglish(), "");
        // The handler holds a reference to shown, which ends with this round of the loop, so it is
        // taken off before then.
        Player->OnVideoProgress = nullptr;
    }
}

TEST_F(RealPlayerTest, SelectedCuesPlayAndSeeksShowTheirFrame)
{
    LoadLesson("rgb.asf");
    Player->SetVideoPlayType(vptSelect);
    Player->SetSelected(0, true);
    Player->SetSelected(2, true);
    Player->Play();
    ASSERT_TRUE(WaitFor([&] { return Overs > 0; })) << Where();
    // Cue 0 is where the play starts and cue 1 is not ticked, so 2 is the only index reported.
    EXPECT_EQ(Indexes, QList<int>{2});

    // A paused seek shows its frame.
    Player->SetVideoPlayType(vptAll);
    // The play before ran to the end, so this one starts anew; paused at once, it leaves the seek
    // to cue 1 at 1200 as the only way for green to come up.
    Player->Play();
    Player->Pause();
    Player->GotoSentence(1);
    // The frame is waited for rather than checked at once, because it is decoded and painted while
    // events run.
    EXPECT_TRUE(WaitFor([&] { return MiddleColour(Player->VideoWindow()->grab().toImage()) == 'g'; })) << Where();
    Player->SetVolume(40);
    // The player's volume is a percentage and the graph's counts a hundred times finer: 40 becomes
    // 4000.
    EXPECT_EQ(Player->FilterGraph()->Volume(), 4000);
}

TEST_F(RealPlayerTest, UnplayableFilesAreReportedOnceAndThePlayerStaysUsable)
{
    for (const char* name : {"junk.avi", "missing.avi", "audio.avi"}) {
        SCOPED_TRACE(name);
        TAnsweredInfoBoxes boxes(60000);
        Player->SetFileName(File(name));
        // Gives a second message, if one were still to come, the time to show before the texts are
        // compared with a list of exactly one.
        ProcessEvents();
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("不支持该影片中部分数据流的格式！")});
    }
    // The same player that refused three files now has to take a good one, with its duration and
    // its cues.
    LoadLesson("rgb.avi");
    EXPECT_NEAR(Player->TotalTime(), 3040, 60);
    EXPECT_EQ(Player->Count(), 3);
}

}  // namespace
