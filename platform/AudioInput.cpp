/*
 * Sorts PCM formats into capability bits, probes a device for the standard ones, answers the base
 * audio system's input calls with aeNoDriver, and implements the parts of the record queue that
 * need no template. Step in the header brings sound in, to the front buffer or the kept store; the
 * methods here queue buffers, and take buffers and kept bytes out at a stop or reset.
 */
#include "AudioInput.h"

namespace {

struct TStandardFormat {
    std::uint32_t Rate;
    std::uint16_t Channels;
    std::uint16_t Bits;
    std::uint32_t Bit;
};

constexpr TStandardFormat StandardFormats[] = {
    {11025, 1, 8, AudioFormat1M08}, {11025, 2, 8, AudioFormat1S08}, {11025, 1, 16, AudioFormat1M16},
    {11025, 2, 16, AudioFormat1S16}, {22050, 1, 8, AudioFormat2M08}, {22050, 2, 8, AudioFormat2S08},
    {22050, 1, 16, AudioFormat2M16}, {22050, 2, 16, AudioFormat2S16}, {44100, 1, 8, AudioFormat4M08},
    {44100, 2, 8, AudioFormat4S08}, {44100, 1, 16, AudioFormat4M16}, {44100, 2, 16, AudioFormat4S16},
};

}  // namespace

std::uint32_t AudioStandardFormatBit(const TAudioFormat& format)
{
    if (format.Channels < 1 || format.Channels > 2 || (format.BitsPerSample != 8 && format.BitsPerSample != 16))
        return 0;
    std::uint32_t rateClass;
    if (format.SampleRate >= 8000 && format.SampleRate <= 11025)
        rateClass = 11025;
    else if (format.SampleRate > 11025 && format.SampleRate <= 22050)
        rateClass = 22050;
    else if (format.SampleRate > 22050 && format.SampleRate <= 48000)
        rateClass = 44100;
    else
        return 0;
    // For example, 16000 Hz, stereo, 16 bits has class 22050 here and so gives AudioFormat2S16.
    for (const TStandardFormat& f : StandardFormats)
        if (f.Rate == rateClass && f.Channels == format.Channels && f.Bits == format.BitsPerSample)
            return f.Bit;
    return 0;
}

std::uint32_t QueryInputStandardFormats(TAudioSystem& system, int deviceId)
{
    std::uint32_t bits = 0;
    for (const TStandardFormat& f : StandardFormats) {
        TAudioFormat format;
        format.SampleRate = f.Rate;
        format.Channels = f.Channels;
        format.BitsPerSample = f.Bits;
        // Only the result code counts; a stream handed over in none is destroyed before the next
        // format is tried.
        std::unique_ptr<TAudioInputStream> none;
        if (system.OpenInput(deviceId, format, true, TAudioInputCallback(), none) == aeOk)
            bits |= f.Bit;
    }
    return bits;
}

int TAudioSystem::InputDeviceCount()
{
    return 0;
}

int TAudioSystem::GetInputDeviceCaps(int, TAudioInputCaps&)
{
    return aeNoDriver;
}

int TAudioSystem::OpenInput(int, const TAudioFormat&, bool, TAudioInputCallback, std::unique_ptr<TAudioInputStream>&)
{
    return aeNoDriver;
}

// A block of at least 1 matters to Step: with 0, a buffer whose room is down to 0 would never
// count as full.
TAudioRecordQueue::TAudioRecordQueue(std::int64_t blockAlign, std::int64_t keepLimit)
    : FBlockAlign(std::max<std::int64_t>(blockAlign, 1)),
      FBaseKeepLimit(std::max<std::int64_t>(keepLimit, 0)),
      FKeepLimit(FBaseKeepLimit)
{
}

void TAudioRecordQueue::Add(char* data, std::uint32_t bytes, std::uintptr_t tag)
{
    FQueue.push_back({data, bytes, 0, tag});
}

bool TAudioRecordQueue::TakeFilled(TDone& done)
{
    // Step removes a buffer once it is full, so only the front one can be partly filled; an empty
    // one stays queued.
    if (FQueue.empty() || FQueue.front().Filled == 0)
        return false;
    done = {FQueue.front().Tag, FQueue.front().Filled};
    FQueue.pop_front();
    return true;
}

std::int64_t TAudioRecordQueue::TakeKept(char* to, std::int64_t bytes)
{
    const std::int64_t n = std::min(Kept(), std::max<std::int64_t>(bytes, 0));
    if (n <= 0)
        return 0;
    std::memcpy(to, FKept.data() + FKeptFrom, static_cast<std::size_t>(n));
    FKeptFrom += static_cast<std::size_t>(n);
    if (FKeptFrom == FKept.size())
        ClearKept();
    // FRecorded stays as it is, since Step counted these bytes when it read them from the source.
    FDelivered += n;
    return n;
}

void TAudioRecordQueue::TakeAll(std::vector<TDone>& done)
{
    for (std::size_t i = 0; i < FQueue.size(); ++i)
        done.push_back({FQueue[i].Tag, FQueue[i].Filled});
    FQueue.clear();
    ClearKept();
    // Clearing keeps the capacity; the swap with an empty vector frees what KeepRoomFor let grow.
    if (static_cast<std::int64_t>(FKept.capacity()) > FBaseKeepLimit)
        std::vector<char>().swap(FKept);
    FKeepLimit = FBaseKeepLimit;
    FRecorded = 0;
    FDelivered = 0;
}
