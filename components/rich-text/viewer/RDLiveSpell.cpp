/*
 * Checks spelling on a worker thread while the document stays with the GUI thread. The worker's
 * loop has the GUI thread fill a batch with copies of text items, runs the spelling handler on the
 * words, and posts the marks back to be applied there. A generation number ties each batch and
 * result to the state it was made from; raising it makes work in hand stale. Changes are bracketed
 * by a pause and a continue, with a restart point between them that can move the walk back.
 * Finishing is final: a finished thread is not resumed.
 */
#include "viewer/RDLiveSpell.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "layout/CRDFData.h"
#include "viewer/RDRichDoc.h"
#include "core/RDStrUtils.h"
#include "styles/RDStyle.h"
#include "document/RDDocEncoding.h"
#include "document/RDMisspellMark.h"
#include "core/RDUnicode.h"
#include "ThreadSanitizer.h"

namespace {

constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr int QuietPeriodMs = 50;

} // namespace

// ---- the thread ----

TRDWordEnumThread::TRDWordEnumThread() = default;

TRDWordEnumThread::~TRDWordEnumThread()
{
    // With the viewer gone first, results still queued do nothing when Finish runs them.
    FViewer = nullptr;
    Finish();
    wait();
    MarkHappensAfter(this);
    // Nothing can be left; a queued call would go unrun with the queue.
}

// Batches and results carry the number they were made under, and FillBatch, CheckItem and
// FinishItem give up when it differs. The lock keeps a change from falling between run()'s last
// look at the number and its going to sleep.
void TRDWordEnumThread::Bump()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FGeneration.fetch_add(1);
}

void TRDWordEnumThread::Init(TCustomRichDoc* viewer)
{
    // Raised first, so results for the earlier viewer or position are already stale. A null viewer
    // only detaches; otherwise the walk is set to the document's first item, and Resume has to
    // start it.
    Bump();
    FViewer = viewer;
    if (viewer == nullptr)
        return;
    DocData = viewer->DocumentData();
    ItemIndex = 0;
    ItemOffset = 0;
    ItemInProgress = ResetRequested = KeepExistingMarks = EditedWordPending = false;
    RestartData = nullptr;
    RestartItem = -1;
}

bool TRDWordEnumThread::Waiting() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FWaiting;
}

void TRDWordEnumThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (ControlState.load() == csFinished)
            return;
        ControlState = csRunning;
        // The sleeping thread's wait condition looks at FWaiting. The count covers a Resume that
        // comes while the thread is still busy with its last batch: run() sees that it changed and
        // does not go to sleep.
        FWaiting = false;
        ++FResumeCount;
    }
    FThreadCv.notify_all();
    // The lowest priority that still gets the processor on a busy machine:
    // at the idle one (the system's idle class on Linux) the thread ran
    // only when a core had nothing else to do, so beside other work the
    // marks never came, and a stop, which waits for the thread to end,
    // held the window until the machine was idle.
    if (!isRunning() && ControlState.load() != csFinished)
        start(QThread::LowestPriority);
}

// Does not wait for the thread to stop. The thread works on copies, so the document may change
// while it is still inside a word; what it finds then is stale.
void TRDWordEnumThread::Pause(bool reset)
{
    if (ControlState.load() == csFinished)
        return;
    QElapsedTimer timer;
    timer.start();
    // An older restart point is forgotten here, so a caller that wants one sets it after the
    // pause.
    if (reset) {
        RestartData = nullptr;
        RestartItem = RestartOffs = -1;
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // A thread that sleeps or was never started has no work to stop, so its state is left
        // alone.
        if (!FWaiting && isRunning())
            ControlState = csStopRequested;
    }
    FThreadCv.notify_all();  // out of the quiet period at once
    // The items the thread has checked are taken; what it has in hand no longer counts.
    RunPendingCalls();
    // The order matters: the first run applies finished items while their number is still valid,
    // the bump outdates the rest, and the second run answers a batch request that came in between,
    // with a stale batch.
    Bump();
    RunPendingCalls();
    // An item begun is checked again from its start.
    ItemInProgress = false;
    ItemOffset = 0;
    // The longest time, in nanoseconds, that a pause or finish has held its caller.
    FLongestWait = std::max(FLongestWait, timer.nsecsElapsed());
}

void TRDWordEnumThread::Continue()
{
    if (ControlState.load() == csFinished)
        return;
    Bump();
    // The walk's position is moved before Resume, while the thread cannot yet have a batch filled
    // from the old one.
    if (RestartItem >= 0 || ResetRequested)
        ApplyRestartPoint();
    // DelayActive sends run() into the quiet period; EditedInDelay tells a period already running
    // that another one must follow.
    DelayActive = true;
    EditedInDelay = true;
    Resume();
}

void TRDWordEnumThread::Finish()
{
    if (ControlState.load() == csFinished)
        return;
    QElapsedTimer timer;
    timer.start();
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Set together under the lock, so the thread sees the end, the stop and the new number as
        // one change.
        FTerminating = true;
        FWaiting = false;
        ControlState = csStopRequested;
        FGeneration.fetch_add(1);
    }
    // Closed before the last run of pending calls, which then answers a batch request the thread
    // may be blocked on; without that answer the later wait() would not return.
    FCalls.Close();
    FThreadCv.notify_all();
    // A call the thread waits for is answered (with nothing to do).
    RunPendingCalls();
    // With no run() active, nothing else would set the final state.
    if (!isRunning())
        ControlState = csFinished;
    FLongestWait = std::max(FLongestWait, timer.nsecsElapsed());
}

// Keeps the earliest point of one document: with item 7 recorded, item 5 replaces it and item 9
// does not; within one item the smaller offset wins. A point in a different document always
// replaces it, as item numbers of two documents cannot be compared.
void TRDWordEnumThread::SetRestartPoint(TCustomRDData* data, int itemNo, int offset)
{
    if (data != RestartData || RestartItem < 0 || itemNo < RestartItem
        || (itemNo == RestartItem && offset < RestartOffs)) {
        RestartData = data;
        RestartItem = itemNo;
        RestartOffs = offset;
    }
}

void TRDWordEnumThread::ApplyRestartPoint()
{
    if (RestartItem >= 0) {
        TCustomRDData* data = RestartData;
        const int itemNo = RestartItem, offset = RestartOffs;
        // The point is used up before anything else happens, so it is applied once.
        RestartData = nullptr;
        RestartItem = RestartOffs = -1;
        if (data == nullptr)
            return;
        // How the walk stands to the point: positive is past it, 0 is on the same item, negative
        // is not there yet. It starts as 1, so a requested reset or a missing position goes
        // straight to the point.
        int c = 1;
        // After a reset request DocData may point to a nested document that is gone, so it is not
        // asked for a comparison.
        if (!ResetRequested && DocData != nullptr) {
            try {
                c = DocData->ComparePositions(ItemIndex, data, itemNo);
            } catch (const std::exception&) {
                c = 1;  // positions that no longer meet: start over from the point
            }
        }
        // A walk that has not reached the point stays where it is, since it will come to the
        // changed item anyway.
        if (c >= 0) {
            DocData = data;
            ItemIndex = itemNo;
            TCustomRDData* active = data->GetActiveData();
            const bool valid = itemNo >= 0 && itemNo < active->ItemCount();
            if (c > 0) {
                // Inside the item: from the word that holds the offset.
                ItemInProgress = offset > 1 && valid && active->ItemAt(itemNo)->StyleNo >= 0;
                ItemOffset = ItemInProgress ? offset : 0;
            } else {
                // The walk stood on this very item, so its marks go and it is read again whole,
                // unless the marks are to be kept.
                if (!KeepExistingMarks && valid)
                    active->ItemAt(itemNo)->ClearLiveSpelling();
                ItemInProgress = false;
                ItemOffset = 0;
            }
            ResetRequested = false;
        }
    } else if (ResetRequested) {
        // A reset without a point starts again at the beginning of the document.
        Init(FViewer.load());
    }
}

void TRDWordEnumThread::RecheckEditedItem(TCustomRDData* rdData, int itemNo)
{
    if (!EditedWordPending)
        return;
    EditedWordPending = false;
    int c = 0;
    try {
        // Without a walk position there is nothing to redo; positions that cannot be compared
        // count as passed, so the item is checked once too often rather than missed.
        c = DocData != nullptr ? DocData->ComparePositions(ItemIndex, rdData, itemNo) : -1;
    } catch (const std::exception&) {
        c = 1;
    }
    if (c < 0)
        return;
    TCustomRDData* active = rdData->GetActiveData();
    // The walk passed the item (or is in it): its marks go and it is checked again whole.
    if (itemNo >= 0 && itemNo < active->ItemCount())
        active->ItemAt(itemNo)->ClearLiveSpelling();
    RestartData = rdData;
    RestartItem = itemNo;
    RestartOffs = 0;
    ApplyRestartPoint();
}

// The item the walk stands on counts as passed; positions that cannot be compared do not.
bool TRDWordEnumThread::IsPassed(TCustomRDData* rdData, int itemNo)
{
    if (DocData == nullptr)
        return false;
    try {
        return DocData->ComparePositions(ItemIndex, rdData, itemNo) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- calls on the GUI thread ----

bool TRDWordEnumThread::Synchronize(std::function<void()> fn)
{
    // The GUI thread answers it from its event loop, or in Pause or Finish.
    return FCalls.Call([&fn] {
        try {
            fn();
        } catch (...) {
            // A mark that cannot be shown stays; nothing else to do.
        }
    });
}

void TRDWordEnumThread::Post(std::function<void()> fn)
{
    FCalls.Post(std::move(fn));
}

void TRDWordEnumThread::RunPendingCalls()
{
    FCalls.RunPending();
}

// ---- the walk (GUI thread) ----

bool TRDWordEnumThread::SeekTextItem(TCustomRDData*& data, int& index, bool keep)
{
    // The seek runs forward and depth first: into the nested documents of a non-text item, through
    // their items, then back up to the parent. data and index are changed in place and, on true,
    // name the text item found.
    TCustomRDData* root = FViewer.load() != nullptr ? FViewer.load()->DocumentData() : nullptr;
    for (int guard = 0; data != nullptr; ++guard) {
        TCustomRDData* active = data->GetActiveData();
        if (index >= active->ItemCount()) {
            TCustomRDData* parent = data->GetAbsoluteParentData();
            if (data == root || parent == nullptr)
                return false;
            // Out of a nested document: the next one of the same item, or the item after it.
            int parentItemNo = -1;
            std::unique_ptr<TRDLocation> location;
            data->GetParentInfo(parentItemNo, location);
            TCustomRDData* next = nullptr;
            if (parentItemNo >= 0 && parentItemNo < parent->GetActiveData()->ItemCount()) {
                TCustomRDItemInfo* owner = parent->GetActiveData()->ItemAt(parentItemNo);
                std::unique_ptr<TRDStoreSubRDData> store;
                bool found = false;
                // The owner's nested documents are gone through until the current one turns up,
                // and the one after it is next: after cell 2 of 3 comes cell 3, after cell 3 the
                // item following the table. Both sides are compared by GetSourceData, the form in
                // which the walk keeps its documents.
                for (TCustomRDData* sub = owner->EnumSubDocuments(store, 0); sub != nullptr;
                     sub = owner->EnumSubDocuments(store, 4)) {
                    if (found) {
                        next = sub;
                        break;
                    }
                    found = sub->GetSourceData() == data->GetSourceData();
                }
            }
            if (next != nullptr) {
                data = next->GetSourceData();
                index = 0;
            } else {
                data = parent->GetSourceData();
                index = parentItemNo + 1;
                if (parentItemNo < 0)
                    return false;
            }
            continue;
        }
        TCustomRDItemInfo* item = active->ItemAt(index);
        // A negative style means an item that is not text. Text whose flag FinishItem has set is
        // passed over, so a walk moved back only rechecks items whose flag is clear, unless keep
        // asks for this one.
        if (item->StyleNo < 0 || (!keep && (item->SpellFlags & 1))) {
            std::unique_ptr<TRDStoreSubRDData> store;
            if (TCustomRDData* sub = item->StyleNo < 0 ? item->EnumSubDocuments(store, 0) : nullptr) {
                data = sub->GetSourceData();
                index = 0;
            } else {
                // A checked text item, or a non-text item with nothing nested in it, is stepped
                // over.
                ++index;
            }
            continue;
        }
        return true;
    }
    return false;
}

void TRDWordEnumThread::FillBatch(TBatch& batch, unsigned gen)
{
    TCustomRichDoc* viewer = FViewer.load();
    // A stale answer is not the same as an empty batch: End stays false, so run() does not report
    // the document as checked.
    if (gen != FGeneration.load() || ControlState.load() != csRunning || viewer == nullptr || DocData == nullptr) {
        batch.Stale = true;
        return;
    }
    // What the thread reads of the viewer goes with the items.
    batch.Handler = viewer->OnSpellingCheck;
    batch.Delimiters.assign(256, false);
    // The cast keeps characters above 127 from becoming negative indexes.
    for (char c : viewer->Delimiters)
        batch.Delimiters[static_cast<unsigned char>(c)] = true;
    constexpr int MaxItems = 256;
    constexpr qsizetype MaxBytes = 64 * 1024;
    // The seek moves local copies. The walk's own position advances only in FinishItem, so when a
    // batch is dropped halfway, the next one starts at the first unfinished item.
    TCustomRDData* data = DocData;
    int index = ItemIndex;
    bool keep = KeepExistingMarks;
    int startOffset = ItemInProgress ? ItemOffset : 0;
    qsizetype bytes = 0;
    // Bounds the work of one call on the GUI thread. The size is tested before an item is added,
    // so after 60 KB one more item of any length still goes in.
    while (int(batch.Items.size()) < MaxItems && bytes < MaxBytes) {
        // A restart inside an item must get that item back even if it is flagged as checked, hence
        // the offset test.
        if (!SeekTextItem(data, index, keep || startOffset > 1)) {
            batch.End = true;
            break;
        }
        TCustomRDData* active = data->GetActiveData();
        const TCustomRDItemInfo* item = active->ItemAt(index);
        TItemCopy copy;
        copy.Data = data;
        copy.Index = index;
        copy.Text = active->TextOfItem(index);
        copy.Unicode = item->ItemOptions & rdioUnicode;
        copy.StyleNo = active->EffectiveStyleOfItem(index);
        copy.CodePage = active->CodePageOfStyle(std::max(copy.StyleNo, 0));
        const TRDStyle* sheet = active->GetRDStyle();
        if (sheet != nullptr && copy.StyleNo >= 0 && copy.StyleNo < sheet->TextStyles().Count()) {
            const TFontInfo* font = sheet->TextStyles().TextStyleAt(copy.StyleNo);
            copy.Jump = font->Jump;
            copy.Symbol = font->Charset == SYMBOL_CHARSET;
        }
        copy.StartOffset = startOffset;
        copy.Keep = keep;
        // The marks travel as offset and length pairs, so the thread can skip marked words without
        // looking at the item.
        if (keep && item->WordPainters)
            for (int k = 0; k < item->WordPainters->Count(); ++k)
                copy.Marks.emplace_back(item->WordPainters->PainterAt(k)->StartOffset,
                                        item->WordPainters->PainterAt(k)->Length);
        bytes += copy.Text.size();
        batch.Items.push_back(std::move(copy));
        ++index;
        // Keeping marks and starting inside the text apply to the first item only; those after it
        // are read whole.
        keep = false;
        startOffset = 0;
    }
}

void TRDWordEnumThread::FinishItem(unsigned gen, TCustomRDData* data, int index, int clearFrom,
                                   const std::vector<std::pair<int, int>>& marks)
{
    // The number is compared before data is used: after a change, the nested document behind the
    // pointer may no longer exist.
    if (gen != FGeneration.load() || FViewer.load() == nullptr || data == nullptr)
        return;
    TCustomRDData* active = data->GetActiveData();
    if (index < 0 || index >= active->ItemCount())
        return;
    TCustomRDItemInfo* item = active->ItemAt(index);
    if (clearFrom >= 0 && item->WordPainters) {
        bool removed = false;
        // Backwards, because a deletion shifts the painters behind it.
        for (int k = item->WordPainters->Count() - 1; k >= 0; --k) {
            const TRDWordPainter* p = item->WordPainters->PainterAt(k);
            // Other kinds of painter stay, as do misspellings that end before the cleared part. A
            // mark at 3 with length 5 ends at 8: it stays for a clearFrom of 8 and goes for 7.
            if (dynamic_cast<const TRDWordMisspellPainter*>(p) && p->StartOffset + p->Length > clearFrom) {
                item->WordPainters->Delete(k);
                removed = true;
            }
        }
        if (item->WordPainters->Count() == 0)
            item->WordPainters.reset();
        auto* formatted = dynamic_cast<TCustomRDFormattedData*>(active);
        if (removed && formatted != nullptr && formatted->DrawItems.Count() > 0) {
            const int first = formatted->FirstDrawItemOfItem(index), last = formatted->LastDrawItemOfItem(index);
            for (int d = first; d >= 0 && d <= last; ++d)
                formatted->InvalidateDrawItem(d, 3);
        }
    }
    for (const auto& mark : marks)
        MarkMisspelled(data, index, mark.first, mark.second);
    // From here on SeekTextItem passes over the item until the flag is cleared.
    item->SpellFlags |= 1;
    // The walk goes on after the item.
    DocData = data;
    ItemIndex = index + 1;
    ItemInProgress = false;
    ItemOffset = 0;
    KeepExistingMarks = false;
}

void TRDWordEnumThread::MarkMisspelled(TCustomRDData* data, int itemNo, int wordOffs, int wordLen)
{
    if (FViewer.load() == nullptr || data == nullptr)
        return;
    TCustomRDData* active = data->GetActiveData();
    if (itemNo < 0 || itemNo >= active->ItemCount())
        return;
    // The mark is stored before any drawing is tried, so a failure in the layout calls cannot lose
    // it.
    active->ItemAt(itemNo)->AddMisspelling(wordOffs, wordLen);
    // Only a laid-out item has rectangles to repaint (-1: none).
    auto* formatted = dynamic_cast<TCustomRDFormattedData*>(active);
    if (formatted == nullptr || formatted->DrawItems.Count() == 0)
        return;
    try {
        int firstOffs = 0, first = -1, lastOffs = 0, last = -1;
        // A wrapped word lies in several draw items, so both its ends are looked up and everything
        // between them is repainted.
        formatted->ItemPosToDrawPos(itemNo, wordOffs, firstOffs, first);
        formatted->ItemPosToDrawPos(itemNo, wordOffs + wordLen, lastOffs, last);
        if (first < 0 || last < 0)
            return;
        for (int d = first; d <= last && d < formatted->DrawItems.Count(); ++d)
            formatted->InvalidateDrawItem(d, 3);
    } catch (...) {
        // The mark stays; the next full paint shows it.
    }
}

// ---- the words (on the thread, on copies) ----

bool TRDWordEnumThread::CheckItem(const TItemCopy& item, const TBatch& batch, unsigned gen, int& clearFrom,
                                  std::vector<std::pair<int, int>>& marks)
{
    // The characters and the item offset of each (none: index + 1).
    QString text;
    std::vector<int> offsets;
    int endOffset = 1;
    if (item.Unicode) {
        text = RawToWideString(item.Text);
    } else {
        // In pure ASCII, character and byte positions agree, so no offset table is needed; the
        // same holds for Unicode items, where one character is one offset.
        bool ascii = true;
        for (char c : item.Text)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            text = QString::fromLatin1(item.Text);
        } else {
            // Marks are kept in byte offsets, but words are found in characters. A two-byte
            // character followed by "a" gives the offsets 1 and 3 and an end offset of 4. If one
            // code yields several characters, they share its offset.
            for (qsizetype pos = 0; pos < item.Text.size();) {
                const int size = IsDoubleByteCodePage(item.CodePage)
                                     ? std::max(1, DoubleByteCharSize(item.Text, pos, item.CodePage))
                                     : 1;
                const QString ch = AnsiToQString(item.CodePage, item.Text.mid(pos, size));
                for (qsizetype k = 0; k < ch.size(); ++k) {
                    text += ch[k];
                    offsets.push_back(int(pos) + 1);
                }
                pos += size;
            }
        }
    }
    endOffset = offsets.empty() ? int(text.size()) + 1 : int(item.Text.size()) + 1;
    const int keepFrom = item.StartOffset > 1 ? item.StartOffset : 0;
    // Addresses in a hypertext style and symbol fonts are not words: their marks just go.
    if (item.Symbol || (item.Jump && (IsUrlText(text) || IsEmailText(text)))) {
        // Zero takes every misspelling mark off the item when FinishItem runs.
        clearFrom = 0;
        return true;
    }
    const int n = int(text.size());
    auto isDelimiter = [&](int i) {
        // The table has 256 entries, so a character above 255 is never a delimiter.
        const char16_t ch = text[i].unicode();
        return ch <= 255 && batch.Delimiters[ch];
    };
    auto offsetOf = [&](int i) { return i >= n ? endOffset : offsets.empty() ? i + 1 : offsets[size_t(i)]; };
    int pos = 0;
    // In "one two" an offset of 6 stops at "t" (offset 5), which already begins its word, so
    // clearing and checking start at 5. An offset of 4, right behind "one", steps back to "e" and
    // then to the start, so the word just before the offset is checked too.
    if (keepFrom > 0) {
        // One character before the offset, back to the start of its word.
        while (pos < n && offsetOf(pos) < keepFrom - 1)
            ++pos;
        while (pos > 0 && !isDelimiter(pos - 1))
            --pos;
    }
    // Unless only unmarked words are checked, the marks from the scan's start go.
    clearFrom = item.Keep ? -1 : (pos > 0 ? offsetOf(pos) : 0);
    auto marked = [&](int offset) {
        for (const auto& m : item.Marks)
            if (m.first <= offset && offset < m.first + m.second)
                return true;
        return false;
    };
    TCustomRichDoc* sender = FViewer.load();
    while (true) {
        // Tested before each word, so after a change at most one handler call is still finished in
        // vain. Relaxed order is enough, as FinishItem compares the number again on the GUI
        // thread.
        if (FGeneration.load(std::memory_order_relaxed) != gen)
            return false;
        // Delimiters and apostrophes before the word.
        while (pos < n && (isDelimiter(pos) || text[pos] == QLatin1Char('\'')))
            ++pos;
        if (pos >= n)
            return true;
        // The word runs to the next delimiter; apostrophes at its end are cut off.
        const int start = pos;
        while (pos < n && !isDelimiter(pos))
            ++pos;
        int end = pos;
        // In 'don't' the outer apostrophes go and the inner one stays. The word cannot become
        // empty, since its first character is no apostrophe.
        while (end > start && text[end - 1] == QLatin1Char('\''))
            --end;
        // pos is already behind the word, so the loop goes on with the next one.
        if (item.Keep && marked(offsetOf(start)))
            continue;
        bool misspelled = false;
        if (batch.Handler) {
            try {
                // The handler runs on this thread, not on the GUI thread, and with no lock held.
                // If it throws, the word counts as spelled correctly.
                batch.Handler(sender, text.mid(start, end - start), item.StyleNo, misspelled);
            } catch (...) {
                misspelled = false;
            }
        }
        // The length is a difference of item offsets, not a count of characters: a two-byte
        // character and "a" make a mark at 1 with length 3.
        if (misspelled)
            marks.emplace_back(offsetOf(start), offsetOf(end) - offsetOf(start));
    }
}

// The caller holds the lock; the wait releases it while asleep. The condition is tested again
// after each wakeup, so only Resume or Finish ends the sleep.
void TRDWordEnumThread::WaitForResume(std::unique_lock<std::mutex>& lock)
{
    FWaiting = true;
    FThreadCv.wait(lock, [this] { return !FWaiting || FTerminating; });
}

void TRDWordEnumThread::run()
{
    // Everything the thread did comes before the wait for it ends.
    struct TRunEnd {
        const void* Thread;
        ~TRunEnd() { MarkHappensBefore(Thread); }
    } runEnd{this};
    while (true) {
        unsigned gen = 0, resumes = 0;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            if (FTerminating)
                break;
            // A stop request is acknowledged; the thread then waits for a Continue.
            if (ControlState.load() == csStopRequested) {
                // The state changes only here, so csStopped means the thread has seen the request
                // and is out of its batch.
                ControlState = csStopped;
                WaitForResume(lock);
                continue;
            }
            if (ControlState.load() != csRunning) {
                WaitForResume(lock);
                continue;
            }
            // The quiet period after a change; a stop request ends it at once.
            if (DelayActive.load()) {
                // A change during the wait sets EditedInDelay again, and then DelayActive stays on
                // and another full period follows. If a stop ends the wait early, DelayActive is
                // untouched and the period starts over after the next Continue.
                EditedInDelay = false;
                const bool stopped = FThreadCv.wait_for(lock, std::chrono::milliseconds(QuietPeriodMs), [this] {
                    return FTerminating || ControlState.load() != csRunning;
                });
                if (!stopped)
                    DelayActive = EditedInDelay.load();
                continue;
            }
            // Read under the same lock as the state, so number and count describe the moment at
            // which work was allowed.
            gen = FGeneration.load();
            resumes = FResumeCount;
        }
        // The next items, copied on the GUI thread.
        TBatch batch;
        // The batch is a local captured by reference, which works because this thread is blocked
        // until the GUI thread has filled it. On false the loop goes back to look at the
        // termination flag.
        if (!Synchronize([this, &batch, gen] { FillBatch(batch, gen); }))
            continue;
        bool complete = !batch.Stale;
        for (const TItemCopy& item : batch.Items) {
            int clearFrom = -1;
            std::vector<std::pair<int, int>> marks;
            if (!CheckItem(item, batch, gen, clearFrom, marks)) {
                complete = false;
                break;
            }
            TCustomRDData* data = item.Data;
            const int index = item.Index;
            // Posted without waiting, so the thread can go on to the next item. These calls have
            // to run before the next FillBatch, because they move the position from which it
            // reads.
            Post([this, gen, data, index, clearFrom, marks = std::move(marks)] {
                FinishItem(gen, data, index, clearFrom, marks);
            });
        }
        if (complete && batch.End) {
            // The document is checked: say so on the GUI thread, after the marks.
            Synchronize([this, gen] {
                // A change since the batch was taken means the document is no longer wholly
                // checked, so the event is not fired.
                if (gen != FGeneration.load())
                    return;
                ++FEndOfDocumentCount;
                if (OnEndOfDocument)
                    OnEndOfDocument();
            });
        }
        if (batch.Stale || (complete && batch.End)) {
            // Nothing to do until a Continue (unless one came meanwhile).
            std::unique_lock<std::mutex> lock(FMutex);
            // A Continue or Resume between the batch and this lock has changed the number or the
            // count; sleeping then would miss it, because its notification is already past.
            if (!FTerminating && ControlState.load() == csRunning && gen == FGeneration.load()
                && resumes == FResumeCount)
                WaitForResume(lock);
        }
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Set under the lock that Resume takes before it looks at the state, so a finished thread
        // is not put back to running.
        ControlState = csFinished;
        FWaiting = false;
    }
}

// ---- holding the thread during a change ----

TRDLiveSpellingPause::TRDLiveSpellingPause(TCustomRichDoc& viewer, int changedFrom)
    : FThread(viewer.SpellingThread()), FChangedFrom(changedFrom)
{
    if (FThread == nullptr || FThread->ControlState.load() == TRDWordEnumThread::csFinished)
        return;
    FData = viewer.DocumentData();
    // The current item may change or go: it is checked again from its start.
    FThread->Pause(true);
    // Only when items may change. Comparing positions from a nested document that was removed
    // would read a dead object, so the walk goes to the restart point without comparing.
    if (changedFrom >= 0 && FThread->DocData != nullptr && FThread->DocData->GetSourceData() != FData)
        FThread->ResetRequested = true;  // the nested document being walked may go
}

TRDLiveSpellingPause::~TRDLiveSpellingPause()
{
    if (FThread == nullptr || FThread->ControlState.load() == TRDWordEnumThread::csFinished)
        return;
    // With a change from item 12, a walk at item 30 goes back to 12, while one at item 5 stays
    // there. A negative value means that nothing changed and the walk only pauses.
    if (FChangedFrom >= 0)
        FThread->SetRestartPoint(FData, FChangedFrom, 0);
    FThread->Continue();
}

// ---- the viewer's operations ----

void TCustomRichDoc::StartLiveSpelling()
{
    if (!(ControlFlags & cfOwnOptions) || !OnSpellingCheck || FStyle == nullptr)
        return;
    if (FSpellingThread)
        FSpellingThread->Pause(true);
    else
        FSpellingThread = std::make_unique<TRDWordEnumThread>();
    // Cleared after the pause, because the pause may still apply finished items and so add marks.
    ClearLiveSpellingResults();
    FSpellingThread->Init(this);
    FSpellingThread->Resume();
}

void TCustomRichDoc::StopLiveSpelling()
{
    if (!FSpellingThread)
        return;
    // Taken out of the member first, so whatever runs while the thread ends finds the viewer
    // without live spelling.
    std::unique_ptr<TRDWordEnumThread> thread = std::move(FSpellingThread);
    // Detached before Finish, so the results that Finish runs do nothing.
    thread->Init(nullptr);
    thread->Finish();
    // A handler call under way has to return first; after this no new marks can appear, and the
    // existing ones can be cleared for good.
    thread->wait();
    MarkHappensAfter(thread.get());
    thread.reset();
    if (FDocumentData) {
        ClearLiveSpellingResults();
        InvalidateNested();
    }
}

void TCustomRichDoc::ClearLiveSpellingResults()
{
    FDocumentData->EnumItems([](TCustomRDData* rdData, int itemNo, bool&) {
        rdData->ItemAt(itemNo)->ClearLiveSpelling();
    });
}

void TCustomRichDoc::ContinueSpelling()
{
    if (!FSpellingThread)
        return;
    // The restart point is kept here, so one recorded since the last Continue takes effect now.
    FSpellingThread->Pause(false);
    FSpellingThread->Continue();
}

void TCustomRichDoc::RestartSpellingAt(TCustomRDData* rdData, int itemNo, int offset)
{
    if (FSpellingThread && rdData != nullptr)
        FSpellingThread->SetRestartPoint(rdData->GetSourceData(), itemNo, offset);
}

void TCustomRichDoc::NotifySpellingCellRemoved(TCustomRDData* cellData)
{
    // The walk must not use the removed document again. If no restart point is set before the next
    // Continue, the whole document is walked from its start.
    if (FSpellingThread && cellData != nullptr && FSpellingThread->DocData == cellData)
        FSpellingThread->ResetRequested = true;
}

void TCustomRichDoc::SpellingCharsTyped(TCustomRDData* rdData, int itemNo, int offset, int count)
{
    // An item the walk has not reached needs nothing, as it will be read with the new text.
    if (!FSpellingThread || rdData == nullptr || !FSpellingThread->IsPassed(rdData, itemNo))
        return;
    TCustomRDData* active = rdData->GetActiveData();
    if (itemNo < 0 || itemNo >= active->ItemCount())
        return;
    TCustomRDItemInfo* item = active->ItemAt(itemNo);
    const QByteArray& text = active->TextOfItem(itemNo);
    const bool unicode = item->ItemOptions & rdioUnicode;
    bool dropped = false;
    for (int k = 0; k < count; ++k) {
        // The typed character as the delimiter test sees it (a wide one is never a delimiter).
        const int at = offset + k - 1;
        char ch = 'a';
        if (!unicode && at >= 0 && at < text.size())
            ch = text[at];
        else if (unicode && 2 * at + 1 < text.size() && at >= 0 && text[2 * at + 1] == 0)
            ch = text[2 * at];
        // The call stands before the "or", so every typed character adjusts the marks even after
        // one has been dropped.
        dropped = item->AdjustPaintersOnInsert(offset + k, ch, rdData) || dropped;
    }
    if (dropped) {
        FSpellingThread->EditedWordPending = false;
        // A mark was dropped, so the item is read again, but its remaining marks stay and only
        // unmarked words go to the handler. The point waits for the next Continue.
        FSpellingThread->KeepExistingMarks = true;
        FSpellingThread->SetRestartPoint(rdData->GetSourceData(), itemNo, 0);
    } else {
        // The word may be unfinished; it is left alone until SpellingWordLeft or RecheckEditedItem
        // deals with it.
        FSpellingThread->EditedWordPending = true;
    }
}

void TCustomRichDoc::SpellingCharsDeleted(TCustomRDData* rdData, int itemNo, int offset, int count)
{
    if (!FSpellingThread || rdData == nullptr || !FSpellingThread->IsPassed(rdData->GetSourceData(), itemNo))
        return;
    if (itemNo < 0 || itemNo >= rdData->ItemCount())
        return;
    // As with typing: a dropped mark has the item read again, otherwise the word is only noted as
    // edited.
    if (rdData->ItemAt(itemNo)->AdjustPaintersOnDelete(offset, count)) {
        FSpellingThread->EditedWordPending = false;
        FSpellingThread->KeepExistingMarks = true;
        FSpellingThread->SetRestartPoint(rdData->GetSourceData(), itemNo, 0);
    } else {
        FSpellingThread->EditedWordPending = true;
    }
}

void TCustomRichDoc::SpellingWordLeft(TCustomRDData* rdData, int itemNo)
{
    if (!FSpellingThread || rdData == nullptr || !FSpellingThread->EditedWordPending)
        return;
    // The pause has to come first: it forgets the restart point, and finished items applied during
    // it switch KeepExistingMarks off, so both are set after it.
    FSpellingThread->Pause(true);
    FSpellingThread->EditedWordPending = false;
    FSpellingThread->KeepExistingMarks = true;
    FSpellingThread->SetRestartPoint(rdData->GetSourceData(), itemNo, 0);
    FSpellingThread->Continue();
}
