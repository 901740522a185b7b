// The media graph over the Qt media player and the video window.

#include "DSGraph.h"
#include "DSUtil.h"
#include "OffWindowThread.h"
#include "VideoFixtures.h"

#include "ApplicationException.h"
#include "ScaleSupport.h"
#include "TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace VideoFixtures;

namespace {

// ------------------------------------------------------------ routines

TEST(DSUtil, VolumeAndBalanceScales)
{
    // The four points fit 2500 * log10((v + 1) / 10000), cut towards zero: for 1 that is 2500 *
    // log10(0.0002) = -9247.4, giving -9247. Half volume is therefore -752, not the -602 of a
    // plain amplitude ratio.
    const struct {
        std::int32_t Linear, Decibel;
    } volumes[] = {{0, -10000}, {10000, 0}, {5000, -752}, {1, -9247}};
    for (const auto& v : volumes)
        EXPECT_EQ(LinearToDecibel(v.Linear), v.Decibel) << v.Linear;
    // Balance changes its sign on the way, so full left on one scale, -10000, is +10000 on the
    // other.
    EXPECT_EQ(BalanceToDecibel(0), 0);
    EXPECT_EQ(BalanceToDecibel(-10000), 10000);
    EXPECT_EQ(BalanceToDecibel(10000), -10000);
    // The floor means silence exactly: the plain formula 10^(-10000 / 2000) would still leave
    // 0.00001.
    EXPECT_DOUBLE_EQ(DecibelToAmplitude(-10000), 0.0);
    EXPECT_DOUBLE_EQ(DecibelToAmplitude(0), 1.0);
    // The argument is in hundredths of a decibel, so -2000 is -20 dB and 10^(-20 / 20) = 0.1.
    EXPECT_NEAR(DecibelToAmplitude(-2000), 0.1, 1e-12);
    // Reference time counts units of 100 ns, 10000 to the millisecond: 905000000 / 10000 = 90500.
    EXPECT_EQ(RefTimeToMs(905000000), 90500);
}

// S_FALSE is a success code, so it must come back as a value like S_OK; only a failure code turns
// into an exception.
TEST(DSUtil, CheckDSErrorRaisesForFailuresOnly)
{
    EXPECT_EQ(CheckDSError(S_OK), S_OK);
    EXPECT_EQ(CheckDSError(S_FALSE), S_FALSE);
    try {
        CheckDSError(VFW_E_NOT_FOUND);
        FAIL() << "no exception";
    } catch (const EDirectShowException& e) {
        EXPECT_EQ(e.ErrorCode(), VFW_E_NOT_FOUND);
        // The message is the error text followed by the code as eight hexadecimal digits and a
        // full stop, which is the form the rendering tests match with a pattern.
        EXPECT_EQ(e.Message(), GetErrorString(VFW_E_NOT_FOUND) + " ($80040216).");
        EXPECT_FALSE(GetErrorString(VFW_E_NOT_FOUND).isEmpty());
    }
}

// ------------------------------------------------------------ graph set-up

// Records what the graph tells a provider and a client.
class TRecorder : public IGraphFilterProvider, public IGraphEventClient {
public:
    // Both interfaces write to one list, so a test can check the order of provider and client
    // calls against each other. The letter tells the source: N for a provider notice, G for a
    // graph event, C for a control event with its parameter after the slash.
    QStringList Calls;
    // Handed out by address and still owned by the recorder, so the graph must let go of it before
    // the recorder dies.
    QObject Filter;

    HResult GetFilter(QObject*& filter) override
    {
        filter = &Filter;
        return S_OK;
    }
    HResult GetName(QString& name) override
    {
        name = QStringLiteral("recorder");
        return S_OK;
    }
    HResult NotifyFilter(int operation, int) override
    {
        Calls << QStringLiteral("N%1").arg(operation);
        return S_OK;
    }
    HResult GraphEvent(int event, std::intptr_t, std::intptr_t) override
    {
        Calls << QStringLiteral("G%1").arg(event);
        return S_OK;
    }
    HResult ControlEvent(int event, int param) override
    {
        Calls << QStringLiteral("C%1/%2").arg(event).arg(param);
        return S_OK;
    }
    // Keeps the provider notices only, so a test of them does not depend on what the client side
    // heard in between.
    QStringList Notifications() const { return Calls.filter(QRegularExpression("^N")); }
};

// Follows one provider through the graph's states. Notices 0 and 1 come as a pair when its filter
// goes in, 2 and 3 when it is taken out.
TEST(FilterGraph, ProvidersFollowActivationClearAndModeChange)
{
    TFilterGraph graph;
    TRecorder recorder;
    graph.AttachFilterProvider(&recorder);
    graph.AttachEventClient(&recorder);
    EXPECT_TRUE(recorder.Calls.isEmpty()) << "attaching to an inactive graph adds nothing";

    graph.SetActive(true);
    // The filter goes in first and the client hears of the activation last, as event 7 with
    // parameter 1; the exact list fixes that order.
    EXPECT_EQ(recorder.Calls, QStringList({"N0", "N1", "C7/1"}));
    EXPECT_EQ(graph.Filters(), QList<QObject*>{&recorder.Filter});

    // Emptied so that the next comparisons see new calls only. ClearGraph sends the provider
    // nothing, so the list is not emptied again before the mode change.
    recorder.Calls.clear();
    graph.ClearGraph();
    EXPECT_EQ(recorder.Notifications(), QStringList());
    EXPECT_EQ(graph.Filters(), QList<QObject*>{&recorder.Filter}) << "the provider's filter stays";

    graph.SetMode(gmDVD);
    // A mode change takes the graph down and brings it up again: the filter leaves (2, 3) and
    // returns (0, 1), and the graph ends active as it began.
    EXPECT_EQ(recorder.Notifications(), QStringList({"N2", "N3", "N0", "N1"}));
    EXPECT_EQ(graph.Mode(), gmDVD);
    EXPECT_TRUE(graph.Active());
    // The client saw the pass through the inactive state, although Active() is true again by the
    // time SetMode returns.
    EXPECT_TRUE(recorder.Calls.contains("C7/0"));

    recorder.Calls.clear();
    // Detaching from an active graph takes the filter out at once, with the same pair of notices
    // as a deactivation.
    graph.DetachFilterProvider(&recorder);
    EXPECT_EQ(recorder.Notifications(), QStringList({"N2", "N3"}));
    EXPECT_TRUE(graph.Filters().isEmpty());
    // The recorder is declared after the graph and so destroyed before it; both detach calls are
    // needed to leave the graph no pointer to a dead object.
    graph.DetachEventClient(&recorder);
}

// An inactive graph answers with S_FALSE, null, false or 0 and raises nothing, so callers need no
// check of Active() before these calls.
TEST(FilterGraph, InactiveGraphRendersNothingAndOffersNoInterface)
{
    TFilterGraph graph;
    EXPECT_EQ(graph.RenderFile(File("rgb.avi")), S_FALSE);
    EXPECT_EQ(graph.QueryInterface(IMediaSeeking::IID), nullptr);
    EXPECT_EQ(graph.Query<IMediaControl>(), nullptr);
    EXPECT_FALSE(graph.Play());
    EXPECT_EQ(graph.GetDuration(), 0);
    // The setting is held by the graph itself, so it can be made before there is any sound output
    // to pass it to.
    graph.SetVolume(5000);
    EXPECT_EQ(graph.Volume(), 5000) << "stored while inactive";
}

TEST(FilterGraph, VolumeReachesTheSoundOutputInHundredthsOfADecibel)
{
    TFilterGraph graph;
    // Activation has to come before the query, since an inactive graph gives out no interfaces.
    graph.SetActive(true);
    const auto audio = graph.Query<IBasicAudio>();
    ASSERT_TRUE(audio);
    // Set is what the caller passes, Stored is that value held to 0..10000, and Decibel is what
    // the output gets. In linear mode 5000 goes through the logarithmic scale to -752; otherwise
    // 10000 is taken off, so 7000 gives -3000. Out of range, 15000 is stored as 10000 and -5 as 0.
    const struct {
        bool Linear;
        std::int32_t Set, Stored, Decibel;
    } cases[] = {{true, 15000, 10000, 0}, {true, 0, 0, -10000}, {true, 5000, 5000, -752}, {false, 7000, 7000, -3000},
                 {false, -5, 0, -10000}};
    for (const auto& c : cases) {
        // The mode is set before the volume so that the value is converted by the rule of its own
        // row.
        graph.SetLinearVolume(c.Linear);
        graph.SetVolume(c.Set);
        // 1 lies above the scale's top of 0, so a GetVolume that wrote nothing would fail the
        // comparison below.
        std::int32_t decibel = 1;
        ASSERT_EQ(audio->GetVolume(decibel), S_OK);
        EXPECT_EQ(graph.Volume(), c.Stored) << c.Set;
        EXPECT_EQ(decibel, c.Decibel) << c.Set;
    }
    // Balance is held to -10000..10000 in the same way as volume is to its range.
    graph.SetBalance(-20000);
    EXPECT_EQ(graph.Balance(), -10000);
}

TEST(FilterGraph, LogFileIsWrittenAnewWhileActive)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("graph.log");
    {
        // An earlier log is put in place first; if its line survived, the graph would be appending
        // instead of starting the file anew.
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old line\n");
    }
    TFilterGraph graph;
    graph.SetLogFile(log);
    graph.SetActive(true);
    graph.RenderFile(File("rgb.avi"));
    // The folder does not exist, so the file cannot be created. This is tried while the first log
    // is in use, and the switch must leave that name in force.
    graph.SetLogFile(dir.filePath("no-such-folder/x.log"));
    EXPECT_EQ(graph.LogFile(), log) << "a log that cannot be made leaves the name as it was";
    graph.SetActive(false);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains("old line"));
    EXPECT_TRUE(text.contains("Activate"));
    EXPECT_TRUE(text.contains("RenderFile"));
}

// ------------------------------------------------------------ rendering

// An active graph with a video window attached.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window joins a graph that is already active, so the attachment itself has to bring
        // the window's renderer into the graph.
        Window = std::make_unique<TVideoWindow>();
        Window->resize(160, 120);
        Graph = std::make_unique<TFilterGraph>();
        Graph->SetActive(true);
        Window->SetFilterGraph(Graph.get());
    }
    void TearDown() override
    {
        // The window goes first, while the graph it is attached to still exists. Left to the
        // members' own destruction the order would be the reverse, because Graph is declared after
        // Window.
        Window.reset();
        Graph.reset();
    }

    // Asks the graph afresh each time. The pointer is null on an inactive graph, and the helpers
    // below use it unchecked, so call them only while the graph is active.
    std::shared_ptr<IMediaSeeking> Seeking() { return Graph->Query<IMediaSeeking>(); }
    // The position in whole milliseconds, the rest of the 100 ns units cut off. The preset of -1
    // shows up as 0 after the division, so a failed call is caught by the check on its result.
    std::int64_t Current()
    {
        std::int64_t value = -1;
        EXPECT_EQ(Seeking()->GetCurrentPosition(value), S_OK);
        return value / 10000;
    }
    std::int64_t StopPosition()
    {
        std::int64_t value = -1;
        EXPECT_EQ(Seeking()->GetStopPosition(value), S_OK);
        return value / 10000;
    }
    // Moves the current position only; the stop position gets a null pointer and the
    // no-positioning flag. A failed assertion here leaves this helper, not the test that called
    // it.
    void SeekTo(std::int64_t ms)
    {
        std::int64_t position = ms * 10000;
        ASSERT_EQ(Seeking()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning),
                  S_OK);
    }
    // The state is preset to running, so a test that expects State_Stopped passes only if GetState
    // really wrote it. The timeout of 0 asks for the state as it is now.
    TFilterState State()
    {
        TFilterState state = State_Running;
        Graph->Query<IMediaControl>()->GetState(0, state);
        return state;
    }
    // Every poll paints the window into an image, so this checks what the window draws and not
    // just which frame arrived. The paint also tells the player the window's size.
    bool WaitForColour(char colour)
    {
        return WaitFor([&] { return MiddleColour(Window->grab().toImage()) == colour; });
    }

    std::unique_ptr<TVideoWindow> Window;
    std::unique_ptr<TFilterGraph> Graph;
};

class DurationTest : public GraphTest, public ::testing::WithParamInterface<const char*> {};

// Compares the graph's duration with one probed from the file separately, and checks that
// rendering alone leaves the graph stopped at 0 with the stop position at the end.
TEST_P(DurationTest, DurationAndSizeAsTheFileHoldsThem)
{
    const QString path = File(GetParam());
    ASSERT_EQ(Graph->RenderFile(path), S_OK);
    const std::int64_t probed = ProbeDurationMs(path);
    // Without this a probe that failed with 0 would agree with a graph that reports no duration.
    ASSERT_GT(probed, 0);
    EXPECT_NEAR(Graph->GetDuration(), probed, 50);
    std::int32_t width = 0, height = 0;
    const auto video = Graph->Query<IBasicVideo>();
    EXPECT_EQ(video->GetVideoWidth(width), S_OK);
    EXPECT_EQ(video->GetVideoHeight(height), S_OK);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(StopPosition(), Graph->GetDuration());
}

// Runs the test above once for each container; the name reaches it through GetParam().
INSTANTIATE_TEST_SUITE_P(Containers, DurationTest, ::testing::Values("rgb.avi", "rgb.wmv", "rgb.asf"));

TEST_F(GraphTest, UnplayableFilesRaiseWithTheirCode)
{
    // One file is there but cannot be recognised, the other is absent; the two must be told apart
    // by their codes.
    const struct {
        const char* Name;
        HResult Code;
    } cases[] = {{"junk.avi", VFW_E_UNKNOWN_FILE_TYPE}, {"missing.avi", VFW_E_NOT_FOUND}};
    // Matches the end of a message such as " ($80040216).": a blank, the dollar sign, eight
    // upper-case hexadecimal digits, and the full stop outside the bracket.
    const QRegularExpression tail(QStringLiteral(" \\(\\$[0-9A-F]{8}\\)\\.$"));
    for (const auto& c : cases) {
        try {
            Graph->RenderFile(File(c.Name));
            // Records the failure without leaving the test, so the other file is still tried.
            ADD_FAILURE() << c.Name << " rendered";
        } catch (const EDirectShowException& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
            EXPECT_TRUE(tail.match(e.Message()).hasMatch()) << e.Message().toStdString();
        }
        // A render that raised leaves no half-loaded medium behind that would still report a
        // length.
        EXPECT_EQ(Graph->GetDuration(), 0);
    }
    // The graph stays usable.
    EXPECT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    // The file holds three seconds, one each of red, green and blue; the seeks in these tests aim
    // at the middle of a second to stay clear of the changes.
    EXPECT_GT(Graph->GetDuration(), 2900);
}

TEST_F(GraphTest, AudioOnlyMediaHasNoPicture)
{
    ASSERT_EQ(Graph->RenderFile(File("audio.avi")), S_OK);
    EXPECT_GT(Graph->GetDuration(), 1900);
    std::int32_t width = 0;
    // The interface itself is there on an active graph; it is the size query that reports the
    // missing picture.
    EXPECT_EQ(Graph->Query<IBasicVideo>()->GetVideoWidth(width), E_NOINTERFACE);
    QObject* sink = nullptr;
    Window->GetFilter(sink);
    // The window's renderer is in the graph all the same, only with nothing connected to it. That
    // is how a caller can tell sound alone from video.
    EXPECT_FALSE(Graph->FilterConnected(sink));
}

TEST_F(GraphTest, PausedSeekShowsItsFrame)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    // Paused, no later frame can replace the one the seek brings, so the colour and the exact
    // position can both be checked.
    ASSERT_TRUE(Graph->Pause());
    SeekTo(1500);
    EXPECT_TRUE(WaitForColour('g'));
    EXPECT_EQ(Current(), 1500);
    // Stopped too: the seek shows its frame and keeps the position.
    ASSERT_TRUE(Graph->Stop());
    SeekTo(2500);
    EXPECT_TRUE(WaitForColour('b'));
    EXPECT_EQ(Current(), 2500);
    EXPECT_EQ(State(), State_Stopped);
    // The window paints the frame scaled over its bounds.
    Window->resize(300, 50);
    const QImage image = Window->grab().toImage();
    EXPECT_EQ(MiddleColour(image), 'b');
    EXPECT_EQ(image.pixelColor(2, 2), image.pixelColor(297, 47));
}

// The player makes its pictures at the size the window shows them at, on its
// own thread, and the window only copies them; a frame made before the
// player heard of a new size is scaled as it is painted. The full-screen
// form, when it shows the picture, gets its own size.
TEST_F(GraphTest, PicturesAreMadeAtTheSizeTheyAreShownAt)
{
    // In device pixels: at a screen scale of 2 a window of 160 by 120 shows
    // 320 by 240 of them.
    const qreal ratio = Window->devicePixelRatioF();
    // Turns window units into the pixels of a grabbed image, rounding to the nearest: at a ratio
    // of 1.5, 300 by 50 becomes 450 by 75.
    const auto pixels = [ratio](int width, int height) { return QSize(qRound(width * ratio), qRound(height * ratio)); };
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    ASSERT_TRUE(Graph->Pause());
    // A paint tells the player the window's size; the frames made after it
    // come at that size (one made before the first paint has its own).
    Window->grab();
    SeekTo(1500);
    ASSERT_TRUE(WaitForColour('g'));
    ASSERT_EQ(Window->CurrentImage().size(), pixels(160, 120));
    // No seek follows the resize, so the picture at hand still has the old size and the paint has
    // to stretch it. That same paint tells the player the new size for its next frame.
    Window->resize(300, 50);
    const QImage scaled = Window->grab().toImage();
    const QSize shown = pixels(300, 50);
    ASSERT_EQ(scaled.size(), shown);
    EXPECT_EQ(MiddleColour(scaled), 'g');
    // The second in the file has one flat colour, so pixels near opposite corners agree only if
    // the picture covers the whole window. The last column is width - 1, hence width - 3 mirrors
    // column 2.
    EXPECT_EQ(scaled.pixelColor(2, 2), scaled.pixelColor(shown.width() - 3, shown.height() - 3));
    SeekTo(2500);
    // Looks at the picture handed over and not at a grab, so the size checked next is the one the
    // player made.
    ASSERT_TRUE(WaitFor([&] { return MiddleColour(Window->CurrentImage()) == 'b'; }));
    EXPECT_EQ(Window->CurrentImage().size(), shown);
    const QImage copied = Window->grab().toImage();
    ASSERT_EQ(copied.size(), shown);
    EXPECT_EQ(MiddleColour(copied), 'b');
    // The picture covers the window, its corners the frame's colour (the
    // scaler may round an edge's colour by a step).
    const QColor corner = copied.pixelColor(2, 2), far = copied.pixelColor(shown.width() - 3, shown.height() - 3);
    // The differences of the three channels are added up; 6 allows two steps in each of them.
    EXPECT_LE(std::abs(corner.red() - far.red()) + std::abs(corner.green() - far.green()) +
                  std::abs(corner.blue() - far.blue()),
              6)
        << corner.name().toStdString() << " and " << far.name().toStdString();
    // Shown, the window paints the same into its store as the screen gets it
    // (a Wayland client cannot read the screen: there, what the window hands
    // the compositor).
    Window->show();
    // The native window exists only after show(), hence the null check, and the screen has nothing
    // to read before it is exposed.
    ASSERT_TRUE(WaitFor([&] { return Window->windowHandle() && Window->windowHandle()->isExposed(); }));
    Window->repaint();
    QImage held = Window->screen()->grabWindow(Window->winId()).toImage();
    if (held.isNull() && QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        held = ShownPixels(Window.get());
    EXPECT_EQ(MiddleColour(held), 'b');

    Window->SetFullScreen(true);
    ASSERT_TRUE(Window->InFullScreen());
    QWidget* full = Window->VideoHandle();
    // Painting the full-screen form tells the player its size. The grab of the window behind it
    // follows on purpose: if that one counted, the next frame would come at 300 by 50.
    full->grab();
    Window->grab();  // the window behind the full-screen form tells nothing
    SeekTo(1500);
    ASSERT_TRUE(WaitFor([&] { return MiddleColour(Window->CurrentImage()) == 'g'; }));
    EXPECT_EQ(Window->CurrentImage().size(), pixels(full->width(), full->height()));
    Window->SetFullScreen(false);
}

TEST_F(GraphTest, StopKeepsThePosition)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    // The graph is still stopped here; the play that follows has to start from this place and not
    // from 0.
    SeekTo(1000);
    ASSERT_TRUE(Graph->Play());
    EXPECT_EQ(State(), State_Running);
    // Waits until the play has clearly moved on, so that a stop which fell back to the start of
    // the file would show.
    ASSERT_TRUE(WaitFor([&] { return Current() >= 1200; }));
    ASSERT_TRUE(Graph->Stop());
    const std::int64_t stopped = Current();
    EXPECT_EQ(State(), State_Stopped);
    // Where the sound was heard: past the place the play started, behind
    // where the play stood by what the sound server still held (more on a
    // busy machine).
    EXPECT_GE(stopped, 1000);
    // The file ends at about 3000 ms, so this bound rules out a stop that jumps to the end.
    EXPECT_LT(stopped, 2900);
    // The position stays where it stopped once the pending events have run.
    ProcessEvents();
    // Catches an event still queued at the stop that would move the position afterwards.
    EXPECT_NEAR(Current(), stopped, 40);
}

TEST_F(GraphTest, TheEndHoldsTheCurrentPositionAtTheStopPosition)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    int completions = 0;
    // Preset to a failure, so the S_OK below must have come from the event.
    HResult completion = E_FAIL;
    Graph->OnGraphComplete = [&](QObject* sender, HResult result, QObject*) {
        EXPECT_EQ(sender, Graph.get());
        completion = result;
        ++completions;
    };
    // Leaves about 300 ms to play, so the end comes soon.
    SeekTo(2700);
    ASSERT_TRUE(Graph->Play());
    ASSERT_TRUE(WaitFor([&] { return completions > 0; }));
    EXPECT_EQ(completion, S_OK);
    // Checked for equality, without a margin: at the end the position is the stop position itself,
    // not the time of the last frame shown.
    EXPECT_EQ(Current(), StopPosition());
    EXPECT_EQ(Current(), Graph->GetDuration());
    // It stays there through a pause, until the next seek.
    ASSERT_TRUE(Graph->Pause());
    EXPECT_EQ(Current(), StopPosition());
    SeekTo(500);
    EXPECT_EQ(Current(), 500);
    EXPECT_TRUE(WaitForColour('r'));
    // A seek to the end is the end as well.
    SeekTo(Graph->GetDuration());
    EXPECT_EQ(Current(), StopPosition());
    // Reaching the end by a seek while paused raises no second completion; only playing into it
    // does.
    EXPECT_EQ(completions, 1);
}

// While a picture plays, the window's thread, which shows each frame at its
// time, runs in short turns; paused, stopped or at the end it has its own
// back, and sound alone leaves it as it was (a system that keeps no turn of
// a thread's reads back none).
TEST_F(GraphTest, TheWindowsThreadTakesShortTurnsWhileAPicturePlays)
{
    // Read before anything plays, as the value the thread must have back after each pause, stop or
    // end.
    const unsigned long long turn = ThreadSliceNs();
    // A short turn is expected only where a turn can be read and the thread runs under the
    // ordinary scheduling policy. Otherwise both values are the same, for example 0 and 0, and the
    // checks below ask that nothing changes.
    const unsigned long long playing =
        turn != 0 && ::sched_getscheduler(0) == SCHED_OTHER ? TShortTurns::SliceNs : turn;
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    int completions = 0;
    Graph->OnGraphComplete = [&](QObject*, HResult, QObject*) { ++completions; };
    ASSERT_TRUE(Graph->Play());
    EXPECT_EQ(ThreadSliceNs(), playing);
    ASSERT_TRUE(Graph->Pause());
    EXPECT_EQ(ThreadSliceNs(), turn);
    ASSERT_TRUE(Graph->Play());
    EXPECT_EQ(ThreadSliceNs(), playing);
    ASSERT_TRUE(Graph->Stop());
    EXPECT_EQ(ThreadSliceNs(), turn);
    // Starts close to the end so that the play finishes by itself; the turn must come back then
    // without a call to Pause or Stop.
    SeekTo(2700);
    ASSERT_TRUE(Graph->Play());
    EXPECT_EQ(ThreadSliceNs(), playing);
    ASSERT_TRUE(WaitFor([&] { return completions > 0; }));
    EXPECT_EQ(ThreadSliceNs(), turn);

    // The same graph now has sound only, and playing it must leave the thread's turn alone.
    ASSERT_EQ(Graph->RenderFile(File("audio.avi")), S_OK);
    ASSERT_TRUE(Graph->Play());
    EXPECT_EQ(ThreadSliceNs(), turn);
    ASSERT_TRUE(Graph->Stop());
}

TEST_F(GraphTest, ClearGraphKeepsTheVideoWindowsRenderer)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    QObject* sink = nullptr;
    Window->GetFilter(sink);
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(Graph->FilterConnected(sink));
    // The renderer has a single pin, its input, and that pin carries the connection that
    // FilterConnected reports for the filter.
    TPinList pins(*Graph, sink);
    ASSERT_EQ(pins.size(), 1);
    EXPECT_TRUE(pins.Connected(0));

    Graph->ClearGraph();
    // Two lists built separately from an unchanged graph must compare equal by their content.
    EXPECT_EQ(TFilterList(*Graph), TFilterList(*Graph));
    // The renderer belongs to the window, so clearing removes the medium and its connection but
    // not the filter.
    EXPECT_EQ(Graph->Filters(), QList<QObject*>{sink});
    EXPECT_FALSE(TPinList(*Graph, sink).Connected(0));
    EXPECT_EQ(Graph->GetDuration(), 0);
    // Both flags ask for no movement, so the call would change nothing in any case; the answer
    // shows that there is no medium to seek in.
    EXPECT_EQ(Graph->Query<IMediaSeeking>()->SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr,
                                                          AM_SEEKING_NoPositioning),
              E_NOTIMPL);
    // The next file plays into the same window.
    ASSERT_EQ(Graph->RenderFile(File("rgb.wmv")), S_OK);
    ASSERT_TRUE(Graph->Pause());
    SeekTo(1500);
    EXPECT_TRUE(WaitForColour('g'));
}

TEST_F(GraphTest, DeactivationReleasesTheRendererAndActivationBringsItBack)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    ASSERT_TRUE(Graph->Pause());
    ASSERT_TRUE(WaitForColour('r'));
    Graph->SetActive(false);
    // A non-null marker, never followed, so that the null expected below must have been written by
    // GetFilter.
    QObject* sink = reinterpret_cast<QObject*>(1);
    Window->GetFilter(sink);
    EXPECT_EQ(sink, nullptr);
    // The last frame goes with the renderer: no picture is held, and a paint shows none of the
    // three colours.
    EXPECT_TRUE(Window->CurrentImage().isNull());
    EXPECT_EQ(MiddleColour(Window->grab().toImage()), '?');
    Graph->SetActive(true);
    Window->GetFilter(sink);
    EXPECT_NE(sink, nullptr);
    // Exactly one renderer after the return, so reactivation has not added a second beside an old
    // one.
    EXPECT_EQ(Graph->Filters(), QList<QObject*>{sink});
}

TEST_F(GraphTest, EventsOfTheMediaArriveQueuedAndHandlerExceptionsAreContained)
{
    QStringList errors;
    // Stands in for the application's own handler, which is where an exception from an event
    // handler has to end up.
    SetApplicationExceptionHandler([&](const QString& message) { errors << message; });
    QList<int> codes;
    Graph->OnDSEvent = [&](QObject*, int event, std::intptr_t, std::intptr_t) { codes << event; };
    Graph->OnGraphComplete = [&](QObject*, HResult, QObject*) {
        // Thrown from the completion handler; the wait below must still see the event's code, and
        // the exception must not reach the test.
        throw EDirectShowException(QStringLiteral("handler failed"), E_FAIL);
    };
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    SeekTo(2800);
    ASSERT_TRUE(Graph->Play());
    EXPECT_TRUE(WaitFor([&] { return codes.contains(EC_COMPLETE); }));
    // One completion gives one message, and the text is the one given to the exception, with no
    // code added.
    EXPECT_EQ(errors, QStringList{"handler failed"});
    // The handler refers to a local list and is not tied to the graph, so it is taken away before
    // the list goes out of scope.
    SetApplicationExceptionHandler({});
}

TEST_F(GraphTest, FullScreenCoversTheScreenAndReturns)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    // Set before going full screen, so that the form already comes up with the flag.
    Window->SetFullScreenTopMost(true);
    Window->SetFullScreen(true);
    ASSERT_TRUE(Window->InFullScreen());
    QWidget* full = Window->VideoHandle();
    // In full screen the picture moves to a window of its own; the flags and geometry below are
    // those of that form.
    ASSERT_NE(full, Window.get());
    EXPECT_TRUE(full->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(full->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(full->isFullScreen());
    EXPECT_EQ(full->geometry(), QGuiApplication::primaryScreen()->geometry());
    Window->SetFullScreen(false);
    EXPECT_FALSE(Window->InFullScreen());
    EXPECT_EQ(Window->VideoHandle(), Window.get());

    // Without a picture in the graph the flag is only stored.
    Graph->ClearGraph();
    Window->SetFullScreen(true);
    // FullScreen() is the wish and InFullScreen() what is really shown; they differ when there is
    // no picture to show.
    EXPECT_TRUE(Window->FullScreen());
    EXPECT_FALSE(Window->InFullScreen());
}

TEST(VideoWindow, OptionsAndModeKeepWhatCanExistHere)
{
    TVideoWindow window;
    EXPECT_EQ(window.width(), 160);
    EXPECT_EQ(window.height(), 120);
    // A number out of range falls back to 1 and is not cut to the nearest limit; 16 is still
    // accepted.
    window.VMROptions().SetStreams(20);
    EXPECT_EQ(window.VMROptions().Streams(), 1u);
    window.VMROptions().SetStreams(16);
    EXPECT_EQ(window.VMROptions().Streams(), 16u);
    // The request for the other mode is ignored without an error, and the window stays in the
    // normal one.
    window.SetMode(vmVMR);
    EXPECT_EQ(window.Mode(), vmNormal);

    TFilterGraph graph;
    graph.SetActive(true);
    TRecorder recorder;
    graph.AttachEventClient(&recorder);
    window.SetFilterGraph(&graph);
    QObject* sink = nullptr;
    window.GetFilter(sink);
    window.SetFilterGraph(&graph);  // the same graph again changes nothing
    QObject* again = nullptr;
    window.GetFilter(again);
    // The renderer must be the same object, so setting the same graph again does not detach and
    // attach anew.
    EXPECT_EQ(again, sink);
    EXPECT_EQ(graph.Filters().size(), 1);
    graph.DetachEventClient(&recorder);
}

TEST(VideoWindow, GraphDestroyedFirstLeavesTheWindowDetached)
{
    // Declared outside the inner block so that the graph dies first, the opposite order to the
    // fixture's TearDown.
    TVideoWindow window;
    {
        TFilterGraph graph;
        graph.SetActive(true);
        window.SetFilterGraph(&graph);
    }
    EXPECT_EQ(window.FilterGraph(), nullptr);
    QObject* sink = reinterpret_cast<QObject*>(1);
    window.GetFilter(sink);
    EXPECT_EQ(sink, nullptr);
}

// ------------------------------------------------------------ event dispatch

TEST(FilterGraph, DoEventDispatchesEveryCodeToItsEvent)
{
    // Never activated: dispatching an event needs no running graph, only the handlers.
    TFilterGraph graph;
    QStringList fired;
    const auto note = [&fired](const QString& text) { fired << text; };
    const QString ole1 = QStringLiteral("name"), ole2 = QStringLiteral("value");
    QObject renderer;

    // Handlers note their parameters as text. Where one is an object, the note says 1 if it is the
    // very renderer passed in.
    graph.OnGraphComplete = [&](QObject*, HResult r, QObject* o) { note(QString("complete %1 %2").arg(r).arg(o == &renderer)); };
    graph.OnGraphUserAbort = [&](QObject*) { note("userabort"); };
    graph.OnGraphErrorAbort = [&](QObject*, HResult r) { note(QString("errorabort %1").arg(r)); };
    graph.OnGraphStreamErrorStopped = [&](QObject*, HResult a, std::int32_t b) { note(QString("streamstopped %1 %2").arg(a).arg(b)); };
    graph.OnGraphStreamErrorStillPlaying = [&](QObject*, HResult a, std::int32_t b) { note(QString("streamplaying %1 %2").arg(a).arg(b)); };
    graph.OnGraphErrorStillPlaying = [&](QObject*, HResult r) { note(QString("errorplaying %1").arg(r)); };
    graph.OnGraphPaletteChanged = [&](QObject*) { note("palette"); };
    // Width and height travel in one parameter, width in the low 16 bits and height in the next:
    // 320 | (240 << 16) gives 320x240.
    graph.OnGraphVideoSizeChanged = [&](QObject*, int w, int h) { note(QString("size %1x%2").arg(w).arg(h)); };
    graph.OnGraphQualityChange = [&](QObject*) { note("quality"); };
    graph.OnGraphClockChanged = [&](QObject*) { note("clock"); };
    graph.OnGraphPaused = [&](QObject*, HResult r) { note(QString("paused %1").arg(r)); };
    graph.OnGraphOpeningFile = [&](QObject*, bool b) { note(QString("opening %1").arg(b)); };
    graph.OnGraphBufferingData = [&](QObject*, bool b) { note(QString("buffering %1").arg(b)); };
    graph.OnGraphFullscreenLost = [&](QObject*, QObject* o) { note(QString("fslost %1").arg(o == &renderer)); };
    graph.OnGraphOleEvent = [&](QObject*, const QString& a, const QString& b) { note("ole " + a + " " + b); };
    graph.OnGraphStreamControlStopped = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("scstopped %1 %2").arg(a).arg(b)); };
    graph.OnGraphStreamControlStarted = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("scstarted %1 %2").arg(a).arg(b)); };
    graph.OnGraphEndOfSegment = [&](QObject*, std::int64_t t, std::int32_t s) { note(QString("segment %1 %2").arg(t).arg(s)); };
    graph.OnGraphDeviceLost = [&](QObject*, std::intptr_t d, bool a) { note(QString("devicelost %1 %2").arg(d).arg(a)); };
    graph.OnGraphStepComplete = [&](QObject*) { note("step"); };
    graph.OnGraphTimeCodeAvailable = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("timecode %1 %2").arg(a).arg(b)); };
    graph.OnGraphEXTDeviceModeChange = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("extmode %1 %2").arg(a).arg(b)); };
    graph.OnGraphChanged = [&](QObject*) { note("changed"); };
    graph.OnGraphClockUnset = [&](QObject*) { note("clockunset"); };
    graph.OnGraphVMRRenderDevice = [&](QObject*, std::int32_t v) { note(QString("vmr %1").arg(v)); };
    graph.OnGraphSNDDevInError = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("sndin %1 %2").arg(a).arg(b)); };
    graph.OnGraphSNDDevOutError = [&](QObject*, std::intptr_t a, std::intptr_t b) { note(QString("sndout %1 %2").arg(a).arg(b)); };
    graph.OnDVDDomainFirstPlay = [&](QObject*) { note("domain1"); };
    graph.OnDVDDomainStop = [&](QObject*) { note("domain5"); };
    graph.OnDVDTitleChange = [&](QObject*, std::int32_t v) { note(QString("title %1").arg(v)); };
    // The form of arg() with several arguments takes strings only, hence the numbers are converted
    // first. The language arrives as a name: 0x0409 is 1033 and reads English.
    graph.OnDVDAudioStreamChange = [&](QObject*, std::int32_t s, const QString& l, std::int32_t id) { note(QString("audio %1 %2 %3").arg(QString::number(s), l, QString::number(id))); };
    graph.OnDVDSubpictureStreamChange = [&](QObject*, std::int32_t s, const QString& l, std::int32_t id) { note(QString("sub %1 %2 %3").arg(QString::number(s), l, QString::number(id))); };
    graph.OnDVDStillOn = [&](QObject*, bool b, std::int32_t s) { note(QString("stillon %1 %2").arg(b).arg(s)); };
    // The time is packed as decimal digits from the top byte down, with the rate after it:
    // 0x12345000 gives 1, 2, 3 and 4, and its 5 means 30 frames a second. In 0x01021000 the fields
    // are 0, 1, 0 and 2, and the 1 means 25.
    graph.OnDVDCurrentTime = [&](QObject*, int h, int m, int s, int f, int r) { note(QString("time %1:%2:%3.%4 @%5").arg(h).arg(m).arg(s).arg(f).arg(r)); };
    graph.OnDVDErrorUnexpected = [&](QObject*) { note("error1"); };
    graph.OnDVDErrorIncompatibleDiscAndDecoderRegions = [&](QObject*) { note("error8"); };
    graph.OnDVDWarningRead = [&](QObject*) { note("warning6"); };
    // The rate comes as a whole number in ten-thousandths, so 20000 is double speed.
    graph.OnDVDPlaybackRateChange = [&](QObject*, double r) { note(QString("rate %1").arg(r)); };
    graph.OnDVDAnglesAvailable = [&](QObject*, bool b) { note(QString("angles %1").arg(b)); };
    graph.OnDVDCMDEnd = [&](QObject*, std::int32_t a, std::int32_t b) { note(QString("cmdend %1 %2").arg(a).arg(b)); };
    // Hours, minutes, seconds and frames lie in the top four digits, with no rate: 0x21430000
    // gives 2:1:4.3.
    graph.OnDVDCurrentHMSFTime = [&](QObject*, int h, int m, int s, int f) { note(QString("hmsf %1:%2:%3.%4").arg(h).arg(m).arg(s).arg(f)); };
    // Any value but 0 counts as on; the row passes 5 and expects 1.
    graph.OnDVDKaraokeMode = [&](QObject*, bool b) { note(QString("karaoke %1").arg(b)); };
    QList<int> allEvents;
    // Hears of every code, including 999, which has no event of its own.
    graph.OnDSEvent = [&](QObject*, int event, std::intptr_t, std::intptr_t) { allEvents << event; };

    // Objects and strings travel through the integer parameters as addresses, so what they point
    // to must outlive the call.
    const auto p = [](const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); };
    // For some codes the first parameter picks the event: 257 with 1 and 257 with 5 reach
    // different handlers, while 257 with 6 has none assigned and fires nothing.
    const struct {
        int Code;
        std::intptr_t P1, P2;
        QString Expected;  // empty: no event of the code fires
    } table[] = {
        {1, 0, p(&renderer), "complete 0 1"},
        {2, 0, 0, "userabort"},
        {3, VFW_E_NOT_FOUND, 0, QString("errorabort %1").arg(VFW_E_NOT_FOUND)},
        {6, 4, 5, "streamstopped 4 5"},
        {7, 6, 7, "streamplaying 6 7"},
        {8, 9, 0, "errorplaying 9"},
        {9, 0, 0, "palette"},
        {10, 320 | (240 << 16), 0, "size 320x240"},
        {11, 0, 0, "quality"},
        {13, 0, 0, "clock"},
        {14, 0, 0, "paused 0"},
        {16, 1, 0, "opening 1"},
        {17, 0, 0, "buffering 0"},
        {18, 0, p(&renderer), "fslost 1"},
        {24, p(&ole1), p(&ole2), "ole name value"},
        {26, 1, 2, "scstopped 1 2"},
        {27, 3, 4, "scstarted 3 4"},
        {28, 123456789, 3, "segment 123456789 3"},
        {31, 77, 1, "devicelost 77 1"},
        {36, 0, 0, "step"},
        {48, 5, 6, "timecode 5 6"},
        {49, 7, 8, "extmode 7 8"},
        {80, 0, 0, "changed"},
        {81, 0, 0, "clockunset"},
        {83, 2, 0, "vmr 2"},
        {512, 1, 2, "sndin 1 2"},
        {513, 3, 4, "sndout 3 4"},
        {257, 1, 0, "domain1"},
        {257, 5, 0, "domain5"},
        {257, 6, 0, ""},
        {258, 4, 0, "title 4"},
        {260, 2, 0x0409, "audio 2 English 1033"},
        {261, 1, 0x0804, "sub 1 Chinese 2052"},
        {265, 1, 10, "stillon 1 10"},
        {267, 0x12345000, 0, "time 1:2:3.4 @30"},
        {267, 0x01021000, 0, "time 0:1:0.2 @25"},
        {268, 1, 0, "error1"},
        {268, 8, 0, "error8"},
        {268, 9, 0, ""},
        {269, 6, 0, "warning6"},
        {272, 20000, 0, "rate 2"},
        {275, 1, 0, "angles 1"},
        {279, 3, 0, "cmdend 3 0"},
        {282, 0x21430000, 0, "hmsf 2:1:4.3"},
        {283, 5, 0, "karaoke 1"},
        {999, 0, 0, ""},
        {266, 0, 0, ""},  // no handler assigned
    };
    for (const auto& row : table) {
        // Both lists start empty for each row, so what is found belongs to that code alone.
        fired.clear();
        allEvents.clear();
        graph.DoEvent(row.Code, row.P1, row.P2);
        // The whole list is compared, so a second event fired for the same code fails as well as a
        // missing one.
        EXPECT_EQ(fired, row.Expected.isEmpty() ? QStringList() : QStringList{row.Expected}) << row.Code;
        EXPECT_EQ(allEvents, QList<int>{row.Code}) << row.Code;
    }
}

// The decoders' frames become the window's picture whatever their layout:
// planar, semi-planar and packed YUV and packed RGB, each second of its own
// colour, shown by a paused seek into it.
TEST_F(GraphTest, EveryPixelLayoutShowsItsColour)
{
    for (const char* format : {"yuv420p", "yuv422p", "nv12", "nv21", "uyvy422", "yuyv422", "bgr24"}) {
        // Adds the layout's name to any failure inside the loop, also to those reported from
        // within SeekTo.
        SCOPED_TRACE(format);
        ASSERT_EQ(Graph->RenderFile(File(QStringLiteral("raw-%1.avi").arg(QLatin1String(format)))), S_OK);
        ASSERT_TRUE(Graph->Pause());
        // Green comes first because a freshly paused file already shows red, which would pass
        // without a seek. Red comes last, so it also needs a step back.
        for (const std::pair<int, char>& place : {std::pair{1500, 'g'}, std::pair{2500, 'b'}, std::pair{500, 'r'}}) {
            const char colour = place.second;
            SeekTo(place.first);
            EXPECT_TRUE(WaitFor([&] { return MiddleColour(Window->CurrentImage()) == colour; }))
                << place.first << " ms shows " << MiddleColour(Window->CurrentImage());
            const QImage image = Window->CurrentImage();
            // The window is never painted in this test, so the player has not heard of its 160 by
            // 120 and the frames keep the file's own size.
            EXPECT_EQ(image.size(), QSize(320, 240));
            // A layout read with a wrong stride or plane could still be right in the middle, so
            // one corner pixel is checked as well.
            EXPECT_EQ(MiddleColour(image.copy(0, 0, 1, 1)), colour) << "the corner too";
        }
    }
}

// A picture handed to the window keeps what it shows for as long as anyone
// holds it, while the play goes on: the player makes the next pictures into
// those that nobody holds any more.
TEST_F(GraphTest, APictureHeldKeepsItsFrameWhileThePlayGoesOn)
{
    ASSERT_EQ(Graph->RenderFile(File("rgb.avi")), S_OK);
    // The colour is noted when the picture arrives and compared with the pixels again after the
    // play.
    struct THeld {
        QImage Image;
        char Colour;
    };
    std::vector<THeld> held;
    ASSERT_TRUE(Graph->Play());
    // Every picture shown, from the red second through the green into the
    // blue one.
    EXPECT_TRUE(WaitFor([&] {
        // Copying a QImage shares its pixels, so each one kept here holds the player's own buffer
        // and not a duplicate.
        const QImage image = Window->CurrentImage();
        // Polls come more than once per frame; an equal cache key means the same picture, which is
        // kept only once.
        if (!image.isNull() && (held.empty() || image.cacheKey() != held.back().Image.cacheKey()))
            held.push_back({image, MiddleColour(image)});
        return !held.empty() && held.back().Colour == 'b';
    }));
    ASSERT_TRUE(Graph->Stop());
    // Asks for at least two pictures of each full second, so that several were held while later
    // ones were being made.
    EXPECT_GE(std::count_if(held.begin(), held.end(), [](const THeld& h) { return h.Colour == 'r'; }), 2);
    EXPECT_GE(std::count_if(held.begin(), held.end(), [](const THeld& h) { return h.Colour == 'g'; }), 2);
    // A buffer used again too early would show a later colour, for instance green in a picture
    // noted as red.
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(MiddleColour(held[i].Image), held[i].Colour) << "picture " << i << " of " << held.size();
}

// The picture is decoded and handed over on the player's own thread: a
// window or a graph freed while the video plays, or right after a frame was
// handed over, hears nothing more of it, and nothing is left running.
TEST(VideoWindow, FreedWhileItsVideoPlays)
{
    // Four cases take turns, five rounds each: odd rounds wait for a first picture and even ones
    // free at once; the rounds with a remainder of 0 or 1 by 4 free the window first, the others
    // the graph.
    for (int round = 0; round < 20; ++round) {
        auto graph = std::make_unique<TFilterGraph>();
        auto window = std::make_unique<TVideoWindow>();
        // Attached before activation here, the opposite of the fixture, so the renderer comes in
        // with SetActive.
        window->SetFilterGraph(graph.get());
        graph->SetActive(true);
        ASSERT_EQ(graph->RenderFile(File("wide.avi")), S_OK);
        ASSERT_TRUE(graph->Play());
        if (round % 2 == 1) {
            ASSERT_TRUE(WaitFor([&] { return !window->CurrentImage().isNull(); }));
        }
        if (round % 4 < 2) {
            window.reset();
            graph.reset();
        } else {
            graph.reset();
            window.reset();
        }
        // Runs what is still queued in this round, so a frame or event meant for a freed object
        // would strike here and not in a later test.
        QCoreApplication::processEvents();
    }
}

}  // namespace
