#pragma once

// The input side of the audio device layer: what the wave-in device needs of
// the system's sound input. A stream is opened for one PCM format and is
// created stopped. The caller queues buffers; once started, the stream fills
// them in the order given and hands each one back ("done", with the bytes
// recorded into it) through the callback given at open. Every call answers
// with a result code of AudioDevice.h.

#include "AudioDevice.h"

#include <QtCore/QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Capability bits of the standard formats: the rate class (11.025, 22.05 and
// 44.1 kHz), mono or stereo, 8 or 16 bits.
enum : std::uint32_t {
    AudioFormat1M08 = 0x001,
    AudioFormat1S08 = 0x002,
    AudioFormat1M16 = 0x004,
    AudioFormat1S16 = 0x008,
    AudioFormat2M08 = 0x010,
    AudioFormat2S08 = 0x020,
    AudioFormat2M16 = 0x040,
    AudioFormat2S16 = 0x080,
    AudioFormat4M08 = 0x100,
    AudioFormat4S08 = 0x200,
    AudioFormat4M16 = 0x400,
    AudioFormat4S16 = 0x800,
};

// The capability bit that covers a format: rates 8000 .. 11025 fall in the
// 11.025 kHz class, up to 22050 in the 22.05 kHz class, up to 48000 in the
// 44.1 kHz class. 0 for any other rate, channel count or sample size.
std::uint32_t AudioStandardFormatBit(const TAudioFormat& format);

// The capability bits of an input device, found by asking the system whether
// the device takes each standard format.
std::uint32_t QueryInputStandardFormats(TAudioSystem& system, int deviceId);

struct TAudioInputCaps {
    QString Name;                     // the device's name
    std::uint32_t DriverVersion = 0;  // major version in the high byte, minor in the low
    std::uint32_t Formats = 0;        // capability bits of the standard formats
};

// One open input stream. All calls may come from any thread; the callback
// must only take note and return (it may not call the stream).
class TAudioInputStream {
public:
    virtual ~TAudioInputStream() = default;

    // Queues an empty buffer behind those already queued. The stream writes
    // into it until it comes back done: the memory must stay valid until the
    // Done notification with the same tag.
    virtual int AddBuffer(void* data, std::uint32_t bytes, std::uintptr_t tag) = 0;
    // Starts (or continues) recording into the queued buffers.
    virtual int Start() = 0;
    // Stops recording: the buffer being filled comes back done with what it
    // holds; empty buffers stay queued. The position stands. What the
    // stream took before the stop and found no queued buffer for (a source
    // that handed over more at once than the buffers hold) stays with it,
    // for TakeKept or the next buffers queued.
    virtual int Stop() = 0;
    // Once stopped: moves into data, bytes at most, the oldest of what the
    // stream still keeps of the sound it took before the stop; taken: the
    // bytes moved (they count in the position), 0 once it keeps nothing.
    virtual int TakeKept(void* data, std::uint32_t bytes, std::uint32_t& taken) = 0;
    // Stops recording and hands every queued buffer back done, in order,
    // before it returns; what the stream kept is dropped, and the position
    // returns to 0.
    virtual int Reset() = 0;
    // Sample frames recorded into the queued buffers since the open or the
    // last Reset: what has come back done, or comes back at the next Stop or
    // Reset. Sound the stream holds for buffers not yet queued counts once it
    // is in one, so that a stop never leaves counted frames outside the
    // buffers.
    virtual int GetPosition(std::int64_t& samples) = 0;
    // Closes the stream (Closed notification); aeStillPlaying while buffers
    // are queued. Any later call gives aeInvalidHandle.
    virtual int Close() = 0;
};

// The buffers a stream holds, first in first out, in storage that is reused:
// once it has grown to the ring's size, queueing and handing buffers back
// allocate nothing.
template <typename T>
class TAudioBufferQueue {
public:
    bool empty() const { return FCount == 0; }
    std::size_t size() const { return FCount; }
    // i counts from the front.
    T& operator[](std::size_t i) { return FItems[(FHead + i) % FItems.size()]; }
    T& front() { return FItems[FHead]; }
    void push_back(const T& item)
    {
        if (FCount == FItems.size()) {
            // Full: unrolled into larger storage, the front first.
            std::vector<T> grown;
            grown.reserve(FItems.size() * 2 + 8);
            for (std::size_t i = 0; i < FCount; ++i)
                grown.push_back((*this)[i]);
            grown.resize(grown.capacity());
            FItems.swap(grown);
            FHead = 0;
        }
        FItems[(FHead + FCount) % FItems.size()] = item;
        ++FCount;
    }
    void pop_front()
    {
        FHead = (FHead + 1) % FItems.size();
        --FCount;
    }
    void clear()
    {
        FHead = 0;
        FCount = 0;
    }

private:
    std::vector<T> FItems;
    std::size_t FHead = 0;
    std::size_t FCount = 0;
};

// The buffers of an input stream of a back end and what its source
// delivered while no buffer was queued. A sound server may hand over seconds
// of sound at once, more than the owner's ring of buffers holds: what finds
// no buffer is kept (up to keepLimit bytes; beyond that it stays in the
// source) and goes into the next buffers queued, before anything newer, so
// that nothing recorded is lost. The back end moves the recording through
// Step and hands each buffer back the moment it is full, so that the owner
// can queue it again while the rest of a burst is still being taken. Not
// locked: the stream guards it.
class TAudioRecordQueue {
public:
    struct TDone {
        std::uintptr_t Tag = 0;
        std::uint32_t Bytes = 0;
    };

    // blockAlign: the bytes of a sample frame; a buffer with less room than
    // that is full.
    TAudioRecordQueue(std::int64_t blockAlign, std::int64_t keepLimit);

    // Queues an empty buffer behind the others.
    void Add(char* data, std::uint32_t bytes, std::uintptr_t tag);
    bool empty() const { return FQueue.empty(); }
    std::size_t size() const { return FQueue.size(); }

    // One step of moving the recording on: what was kept goes into the
    // front buffer, else read (std::int64_t read(char* to, std::int64_t
    // bytes): what the source gives, at most bytes, 0 when it has nothing
    // now) fills it, else, with no buffer queued, what read gives is kept.
    // False when nothing moved. A buffer the step filled comes back in done
    // (finished true).
    template <typename FRead>
    bool Step(FRead&& read, TDone& done, bool& finished)
    {
        finished = false;
        if (!FQueue.empty()) {
            TQueued& q = FQueue.front();
            const std::int64_t room = static_cast<std::int64_t>(q.Bytes) - q.Filled;
            std::int64_t n = 0;
            if (Kept() > 0) {
                n = std::min(room, Kept());
                std::memcpy(q.Data + q.Filled, FKept.data() + FKeptFrom, static_cast<std::size_t>(n));
                FKeptFrom += static_cast<std::size_t>(n);
                if (FKeptFrom == FKept.size())
                    ClearKept();
            } else {
                n = read(q.Data + q.Filled, room);
                if (n <= 0)
                    return false;
                FRecorded += n;
            }
            FDelivered += n;
            q.Filled += static_cast<std::uint32_t>(n);
            if (static_cast<std::int64_t>(q.Bytes) - q.Filled < FBlockAlign) {
                done = {q.Tag, q.Filled};
                finished = true;
                FQueue.pop_front();
            }
            return true;
        }
        const std::int64_t space = std::min<std::int64_t>(FKeepLimit - Kept(), KeepChunk);
        if (space <= 0)
            return false;
        if (FKeptFrom > 0) {
            FKept.erase(FKept.begin(), FKept.begin() + static_cast<std::ptrdiff_t>(FKeptFrom));
            FKeptFrom = 0;
        }
        const std::size_t at = FKept.size();
        FKept.resize(at + static_cast<std::size_t>(space));
        const std::int64_t n = read(FKept.data() + at, space);
        FKept.resize(at + static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        if (n <= 0)
            return false;
        FRecorded += n;
        return true;
    }

    // Stop: the front buffer comes back with what it holds, if anything.
    bool TakeFilled(TDone& done);
    // After a stop: moves the oldest of what was kept, bytes at most, into
    // to (it counts as delivered); the bytes moved.
    std::int64_t TakeKept(char* to, std::int64_t bytes);
    // What is kept may grow by bytes more than it holds now, beyond the
    // limit if need be (the sound up to a stop, which a source held up
    // hands over at once), until the next KeepRoomFor or TakeAll.
    void KeepRoomFor(std::int64_t bytes)
    {
        FKeepLimit = std::max(FBaseKeepLimit, Kept() + std::max<std::int64_t>(bytes, 0));
    }
    // Reset: every queued buffer comes back, in order; what was kept is
    // dropped (its storage too, where it grew beyond the limit), the limit
    // is the constructor's again, and the counts of recorded and delivered
    // bytes return to 0.
    void TakeAll(std::vector<TDone>& done);

    // Bytes taken from the source since construction or the last TakeAll:
    // those in the buffers and those kept.
    std::int64_t Recorded() const { return FRecorded; }
    // Bytes put into the buffers since construction or the last TakeAll:
    // those of the buffers handed back and those of the front buffer, which
    // a stop hands back. What is kept is not among them.
    std::int64_t Delivered() const { return FDelivered; }
    // Bytes kept for the next buffers.
    std::int64_t Kept() const { return static_cast<std::int64_t>(FKept.size() - FKeptFrom); }

private:
    // What one step reads at most while no buffer is queued.
    static constexpr std::int64_t KeepChunk = 65536;

    struct TQueued {
        char* Data;
        std::uint32_t Bytes;
        std::uint32_t Filled;
        std::uintptr_t Tag;
    };

    // Empties the store, keeping its storage.
    void ClearKept()
    {
        FKept.clear();
        FKeptFrom = 0;
    }

    std::int64_t FBlockAlign;
    std::int64_t FBaseKeepLimit;
    std::int64_t FKeepLimit;
    TAudioBufferQueue<TQueued> FQueue;
    std::vector<char> FKept;     // from FKeptFrom on: delivered, not yet in a buffer
    std::size_t FKeptFrom = 0;
    std::int64_t FRecorded = 0;
    std::int64_t FDelivered = 0;
};
