#pragma once

// The sentence-based audio player of the audio study screens. It opens one
// PCM WAV file through the wave audio library, holds the lesson's sentence
// list, builds a play queue over it in one of three orders, and plays the
// whole queue, only the selected sentences, or a jump target, always knowing
// which sentence is current. A window timer (asking for 1 ms, served every
// 10 ms) follows the position that is heard, reports it and moves on when the
// current sentence is over. The device is handed the sound only up to a
// little past the end of the sentences that play on without a seek, so that
// a timer kept late (a busy machine) lets no more of what follows be heard
// than that: the device then stops by itself and the timer moves on from
// there. Under the player a subtitle box shows the current
// sentence, its English line sung along; a waveform of the whole file can show
// above it. Single sentences can be saved as WAV or MP3 clips.
//
// Queue indexes are positions in PlayQueue(); item indexes are positions in
// AudioLrcItems(). Entry q is the sentence AudioLrcItems()[PlayQueue()[q]].
// Everything runs on the GUI thread.

#include "UCommonFun.h"
#include "UFileFailure.h"
#include "UPiboAudioClass.h"
#include "UPlayerShared.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TAudioConverters;
class TCanvas;
class TPaintBox;
class TSndOscope;
class TSndWaveFile;
class TSndWaveOut;
struct TWaveFormatEx;

enum TPlayOrderType { potOrder, potReversed, potRandom };
enum TPlayType { ptAll, ptSelect, ptAgain };

using TPlayProgressEvent = std::function<void(QObject* sender, int playTime)>;
using TPlayIndexChange = std::function<void(QObject* sender, int playQueueIndex)>;
using TPlayOverEvent = std::function<void(QObject* sender)>;

class TPiboAudioPlay : public QWidget, public TSubtitleBoxPlayer {
    Q_OBJECT
public:
    explicit TPiboAudioPlay(QWidget* parent = nullptr);
    ~TPiboAudioPlay() override;

    // ------------------------------------------------------------ properties
    QString FileName() const { return FFileName; }
    // Opens the WAV file (a name already set does nothing). A file that
    // cannot be played shows "载入音频失败！" and leaves the player without file.
    void SetFileName(const QString& value);
    bool FileOpen() const { return FOpen; }
    // Stops and closes the open file and forgets its name, so that setting
    // the same name again reads the file anew (a file rewritten meanwhile).
    void CloseMedia();

    // 0..100, the output device's volume (× 655 on both channels).
    int Volume() const { return FVolume; }
    void SetVolume(int value);

    int TotalTime() const { return FTotalTime; }
    int PlayTime() const { return FPlayTime; }
    // The play range in ms; opening a file sets 0 and TotalTime.
    int StartTime() const { return FStartTime; }
    void SetStartTime(int value);
    int EndTime() const { return FEndTime; }
    void SetEndTime(int value);

    // The sentences as read (their Selected as the file gave them: the
    // player keeps its own, ItemSelected). Shared with the other players of
    // the same subtitle file, they are copied only where a player changes
    // them.
    const TAudioLrcItems& AudioLrcItems() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Whether sentence itemIndex (of AudioLrcItems) is selected.
    bool ItemSelected(int itemIndex) const
    {
        return itemIndex >= 0 && itemIndex < static_cast<int>(FSelected.size()) && FSelected[itemIndex];
    }
    const TIntAry& PlayQueue() const { return FPlayQueue; }
    int PlayQueueIndex() const { return FPlayQueueIndex; }
    // A plain store: neither seeks nor reports.
    void SetPlayQueueIndex(int value) { FPlayQueueIndex = value; }
    TPlayOrderType PlayOrderType() const { return FPlayOrderType; }
    void SetPlayOrderType(TPlayOrderType value);
    TPlayType PlayType() const { return FPlayType; }
    void SetPlayType(TPlayType value)
    {
        FPlayType = value;
        FFeedDirty = true;
    }
    bool LoopPlay() const { return FLoopPlay; }
    void SetLoopPlay(bool value)
    {
        FLoopPlay = value;
        FFeedDirty = true;
    }
    bool DownEnabled() const { return FDownEnabled; }
    void SetDownEnabled(bool value) { FDownEnabled = value; }
    // DisChina, DisEnglish and their setters: see TSubtitleBoxPlayer.
    bool HasOscope() const { return FHasOscope; }
    void SetHasOscope(bool value);
    int OscopeHeight() const { return FOscopeHeight; }
    void SetOscopeHeight(int value);
    int LastMarkerPos() const { return FLastMarkerPos; }

    TSndWaveOut* WaveOut() const { return FWaveOut.get(); }
    TSndWaveFile* WaveFile() const { return FWaveFile.get(); }
    // The subtitle box (for screens and tests). It is as high as the
    // current sentence's wrapped lines need (at least SubtitleBoxHeight, at
    // most the player's height); a taller sentence scrolls in it, by the
    // wheel and to the line being sung.
    TPaintBox* SubtitleBox() const { return FSubtitleBox; }
    // How far the box's content is scrolled (pixels), and its painter.
    int BoxScroll() const { return FBoxScroll; }
    const TSubtitleBoxPainter& BoxPainter() const { return FBoxPainter; }
    // Shows or hides the subtitle box; while it is hidden the waveform takes
    // the player's whole height.
    void SetSubtitleBoxVisible(bool value);
    // The waveform, made by the first SetHasOscope(true); nullptr before.
    TSndOscope* Oscope() const { return FOscope; }

    TPlayProgressEvent OnPlayProgress;
    TPlayIndexChange OnPlayIndexChange;
    TPlayOverEvent OnPlayOver;
    // The device failed during a play (the sound server went away, or does
    // not answer) and has told the learner so: the play is over, and the
    // player stands on what was heard.
    TPlayOverEvent OnPlayFailed;

    // The subtitle file a player's sentences were read from, held while it
    // keeps them (with every other player that took them).
    struct TSharedLrc;
    // Keeps the sentences of mediaPath's subtitle file while what it
    // returns lives, when a player holds them as read (null otherwise): the
    // screen that holds them can go before the next one opens the same
    // lesson, which then takes them as they are.
    static std::shared_ptr<const void> HoldSentences(const QString& mediaPath);

    // ------------------------------------------------------------ sentences
    // Loads the subtitle of mediaPath (or, with clearOnly, none), gives the
    // last sentence the total time as its end, makes one whole-file sentence
    // of an empty list, builds the queue and makes entry 0 current. The file
    // is read off the window's thread (RunOffWindowThread: the window's
    // paints, timers and posted calls run meanwhile, input is held); the
    // player keeps its sentences until the read has ended and then takes
    // the new ones at once. A subtitle file another player still holds as
    // read (the same file, its size and time unchanged) is not read again:
    // the sentences are shared with that player (a screen opened while the
    // one before it still holds the lesson).
    void LoadLrc(const QString& mediaPath, bool clearOnly = false);
    // The same with the sentences already read (LoadLrcFile, on another
    // thread, say).
    void TakeLrcItems(TAudioLrcItems items);
    // Opens mediaPath with its subtitle: SetFileName and LoadLrc, as one
    // change for whatever the window runs during the read. The subtitle is
    // read first, the player left as it was (file, sentences, position);
    // then the file is opened and the sentences taken, so that nothing sees
    // the new file with the old sentences. With reopen the file is closed
    // first and read anew even under the name already open (CloseMedia).
    void OpenWithLrc(const QString& mediaPath, bool reopen = false);
    void SetSelected(int queueIndex, bool value);
    int NextSelected(int from) const;
    int PrevSelected(int from) const;
    int IndexOfTime(int ms) const;

    // ------------------------------------------------------------ playback
    void Play() { PlayFrom(-1); }
    // Plays the current entry from its start; ms (from the file's start) is
    // used only when the device is stopped; -1 stands for the entry's start.
    void PlayFrom(int ms);
    void Pause();
    void Resume();
    void Stop();
    void StartOutput();
    // Makes an entry current, keeping the play state. An index outside the
    // queue changes nothing.
    void GotoSentence(int queueIndex);
    // Makes an entry current and moves to ms inside it, keeping the play
    // state. With an index outside the queue only the position moves.
    void GotoTime(int queueIndex, int ms);
    void GotoFirst();
    void GotoLast();
    // Relative move (negative: backwards), while playing or paused.
    void Skip(int deltaMs);
    void SeekSentenceStart();

    // The device state bits (dsOpened, dsStarted, dsPaused).
    bool IsPlaying() const;
    bool IsPaused() const;

    // ------------------------------------------------------------ box, waveform, clips
    // The played fraction of the current entry, leadMs after its start to
    // tailMs before its end (not clamped).
    double SentenceProgress(int leadMs, int tailMs) const;
    // Marks a time range on the waveform.
    void HighlightRange(int startMs, int endMs);
    // Sets the waveform up for the open file and loads it again, with the
    // current entry marked. The waveform does so by itself whenever its size
    // changes.
    void RefreshOscope();
    void SetupOscope();
    // One sample frame of every so many of the whole file, one a column.
    void LoadOscopeData();
    // The position line: at column x of the waveform (none for x <= 0).
    // Drawn when the waveform paints itself.
    void DrawMarker(int x);
    void EraseMarker();

    // Writes the sample range of sourceWav as a new WAV file. failure, when
    // given, gets the file a failure met and the system's reason.
    bool CutWave(std::int64_t startSample, std::int64_t endSample, const QString& targetWav, const QString& sourceWav,
                 TSaveFailure* failure = nullptr);
    // Encodes sourceWav as MP3 and waits for the encoder's real end; true
    // only when targetMp3 was completely written. An older targetMp3 is
    // replaced only by a complete file: after a failure (or a kill) it is
    // as it was. failure, when given, gets the file a failure met and why.
    bool WavToMp3(const QString& sourceWav, const QString& targetMp3, TSaveFailure* failure = nullptr);
    // Saves sentence itemIndex (an item index) as folder + fileName, or
    // folder + <media base name> + "_" + itemIndex + ".mp3" without fileName;
    // failure as WavToMp3's.
    bool SaveSentenceMp3(int itemIndex, const QString& folder, const QString& fileName = QString(),
                         TSaveFailure* failure = nullptr);
    // Writes the one-line ".lrc" of sentence itemIndex, beside the file and
    // then in its place; false when it cannot be written (an older file then
    // stays as it was) or the index is outside the list.
    bool SaveSentenceLrc(int itemIndex, const QString& path);

    // One tick of the position timer (the timer calls it every millisecond).
    void TimerTick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintSubtitle(TCanvas& canvas) override;
    const TWaveFormatEx* Format() const;
    std::int64_t MsToSamples(std::int64_t ms) const;
    std::int64_t SamplesToMs(std::int64_t samples) const;
    bool ValidEntry(int q) const { return q >= 0 && q < FPlayQueue.size(); }
    int CurrentEntry() const;
    std::int64_t EntryStartMs(int q) const;
    std::int64_t EntryEndMs(int q) const;
    // Samples from the range start.
    std::int64_t EntryStartSamples(int q) const;
    std::int64_t HeardPosition() const;
    // Moves the file and the device to samples (from the range start), the
    // end of what the device is handed set for the current entry first.
    void Seek(std::int64_t samples);
    // The entry the play moves on to at the end of entry q: -1 for none.
    int NextEntry(int q) const;
    // Where the sound handed to the device ends while entry q plays
    // (samples from the range start): a little past the end of the
    // sentences the play runs through from q without a seek, so that a
    // window thread kept from the timer at a sentence's end lets no more
    // than that of what follows be heard; the range's end where the play
    // runs on to the file's end, or does not move on by itself (ptAgain).
    std::int64_t FeedEndFor(int q) const;
    // Sets it for the current entry; where the play stands at or past that
    // already (at: samples from the range start), the range's end.
    void ApplyFeedEnd(std::int64_t at);
    // Starts the stopped device at samples, paused.
    void StartPaused(std::int64_t samples);
    void StopDevice();
    void CloseFile();
    // Builds the play queue in the play order and makes its first entry
    // current: marked, moved to and reported.
    void BuildQueue();
    void DoPlayIndexChange(int q);
    void Highlight(int q);
    // Moves playback on to entry q at the end of the current one; seeks only
    // when q does not follow the current sentence in the file, or (ranOut:
    // the device stopped by itself before the range's end) q was not played
    // through. True when it moved on without a seek.
    bool AdvanceTo(int q, bool contiguous, bool ranOut = false);
    enum class TAdvance { Stayed, RanOn, Moved, Finished };
    // The advance of ptAll and ptSelect at the end of the current entry;
    // with fileEnded the device has played the range to its end, with ranOut
    // what it was handed before that.
    TAdvance Advance(bool fileEnded, bool ranOut);
    void FinishQueue();
    void UpdateBox();
    // What the box shows of the current sentence at progress.
    TSubtitleBoxText BoxText(double progress) const;
    // The height the box's lines need with room below; 0 for none.
    int BoxContentHeight();
    // Scrolls the box's content (held to what there is to scroll).
    void SetBoxScroll(int value);
    // The sung edge the box shows at progress: the sung width of its lines.
    int SungEdge(double progress) override;
    // Brings a line that starts to be sung into the box (repainting all of
    // it) when it is not there.
    QRect SungEdgeRepaint(int edge) override;
    // The box grows and shrinks with the lines it shows.
    void SubtitleSwitched() override { LayoutParts(); }
    void LayoutParts();
    // The waveform column of a position in samples from the file's start.
    int OscopeColumn(std::int64_t samples) const;
    void UpdateMarkerColumn(int x);
    // The file's waveform for the waveform's present width, the current
    // entry marked.
    void ShowOscopeData();
    void OscopePostPaint();
    void OscopeMouseDown(int x);

    QString FFileName;
    bool FOpen = false;
    int FVolume = 100;
    int FTotalTime = 0;
    int FPlayTime = 0;
    int FStartTime = 0;
    int FEndTime = 0;
    std::int64_t FLength = 0;       // samples of the file
    std::int64_t FRangeStart = 0;   // samples
    std::int64_t FRangeEnd = 0;     // samples
    std::int64_t FDeviceBase = 0;   // position (from the range start) where the device's buffers begin
    bool FOwnStop = false;
    unsigned FStops = 0;  // the stops asked for (StopDevice)
    bool FSourceEnded = false;
    // What was heard last (samples from the range start), or the place
    // moved to since: where a device that failed leaves the player.
    std::int64_t FHeard = 0;
    bool FDeviceFailed = false;  // the device reported a failure (OnError)
    // The end of the sound handed to the device (FeedEndFor) was set for
    // this entry.
    int FFeedEntry = -1;
    bool FFeedDirty = true;  // the queue, the ticks or the kind of play changed since
    // How far past the sentence's end: beyond where the timer moves on
    // (10 ms past it, every 10 ms), within what a stop lets be heard.
    static constexpr int FeedTailMs = 50;
    // Sentences looked ahead for the end of a run without a seek; past them
    // the device is handed the range to its end meanwhile.
    static constexpr int FeedLookAhead = 64;

    std::shared_ptr<TSharedLrc> FSharedLrc;
    // The waveform of a file from this size on is read off the window's
    // thread; the loads begun.
    static constexpr std::int64_t OscopeReadAsideBytes = 1024 * 1024;
    unsigned FOscopeLoads = 0;
    bool FOpeningWithLrc = false;  // SetFileName may leave the waveform to OpenWithLrc
    bool FOscopeDeferred = false;  // it did
    // The sentences of mediaPath's subtitle file, shared when a player holds
    // them as read; FSharedLrc is set to what they came from.
    // selected: their marks, by item.
    TAudioLrcItems ReadSubtitle(const QString& mediaPath, std::vector<bool>& selected);
    // TakeLrcItems for sentences of FSharedLrc; read: their marks as
    // ReadSubtitle gives them, each sentence's end but the last's linked
    // already (null: linked and read here).
    void TakeSharedItems(TAudioLrcItems items, const std::vector<bool>* read = nullptr);
    TAudioLrcItems FItems;
    std::vector<bool> FSelected;  // by item
    TIntAry FPlayQueue;
    int FPlayQueueIndex = 0;
    TPlayOrderType FPlayOrderType = potOrder;
    TPlayType FPlayType = ptAll;
    bool FLoopPlay = false;
    bool FDownEnabled = false;
    bool FHasOscope = false;
    int FOscopeHeight = 0;
    int FLastMarkerPos = -10;

    // The last time text read and its value, so that a tick does not parse
    // the current sentence's times again.
    struct TLrcTimeCache {
        QString Text;
        std::int64_t Ms = 0;
        bool Known = false;
        bool Valid = false;
        // The value of text; false when it is no time.
        bool Read(const QString& text, std::int64_t& ms);
    };
    mutable TLrcTimeCache FStartCache;
    mutable TLrcTimeCache FEndCache;

    int FBoxScroll = 0;     // the box's content scrolled by this many pixels
    int FSungLineTop = -1;  // the top of the line last seen being sung; -1: none yet
    // Room left under the last line of a box that grew for its lines.
    static constexpr int BoxBottomRoom = 6;

    std::unique_ptr<TSndWaveOut> FWaveOut;
    std::unique_ptr<TSndWaveFile> FWaveFile;
    std::unique_ptr<TAudioConverters> FConverter;
    QTimer* FTimer = nullptr;
    bool FSubtitleBoxShown = true;
    QWidget* FOscopePanel = nullptr;
    TSndOscope* FOscope = nullptr;
};
