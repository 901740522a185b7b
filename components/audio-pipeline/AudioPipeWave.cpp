/*
 * Decodes WAVE streams into plain samples and writes samples out as PCM or IMA ADPCM WAVE data,
 * with one header parser behind both directions. For reading, OpenFile scans and checks the header
 * and works out the decoded length, then GetDataInternal refills a block buffer and hands out
 * pieces of it until the data end. For writing, Prepare picks the target and writes a provisional
 * header or goes to the end of an existing file, DoOutput adds sound call by call, and Done puts
 * the real sizes into the header. Prepare has to run first, since the encoder and Done rely on the
 * format and positions it stores.
 */
#include "AudioPipeWave.h"

#include "AudioPipeProcs.h"
#include "FFmpegLibs.h"
#include "WaveConverter.h"
#include "WholeFile.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Change of the step index per code. The sign bit (8) has no influence, so the second half repeats
// the first: small codes lower the step by one place, large ones raise it by up to eight.
const int ImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Step sizes by index. The 89 entries are why an index has to stay within 0 to 88 wherever it is
// read or changed.
const int ImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Factors in 1/256 for the next MS ADPCM step, looked up with the raw nibble and not the signed
// code: 230 shrinks the step to about 0.9, 768 triples it.
const int MsAdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// One IMA ADPCM code applied to a channel's predictor and step index.
inline std::int16_t ImaExpand(std::int32_t& pred, int& index, int code)
{
    // The step is taken before the index moves: the code was chosen with the old step, and the new
    // index counts from the next code on.
    const int step = ImaStepTable[index];
    // Bits 4, 2 and 1 add the step, its half and its quarter to a base of one eighth. With index 8
    // (step 16) and code 5 this gives 2 + 16 + 4 = 22, and the index moves to 12.
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    pred += (code & 8) ? -diff : diff;
    pred = std::clamp(pred, -32767, 32767);
    index = std::clamp(index + ImaIndexTable[code], 0, 88);
    return std::int16_t(pred);
}

// Finds the code whose step parts come closest below the difference, by successive subtraction.
// For a predictor of 0, index 8 (step 16) and sample 21: 21 >= 16 sets bit 4 and leaves 5, 5 < 8
// skips bit 2, 5 >= 4 sets bit 1, so the code is 5.
inline int ImaEncode(std::int32_t& pred, int& index, int sample)
{
    int step = ImaStepTable[index];
    int diff = sample - pred;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step)
        code |= 1;
    // Runs the decoder's own step on the chosen code, so that the predictor holds what a reader
    // will have (22 in the example, not 21). Without it the rounding errors would add up over the
    // block.
    ImaExpand(pred, index, code);
    return code;
}

// These helpers do not check bounds, so the callers first make sure that the bytes are there. The
// data need not be aligned.
std::uint16_t Le16(const QByteArray& b, qint64 at) { return qFromLittleEndian<std::uint16_t>(b.constData() + at); }
std::uint32_t Le32(const QByteArray& b, qint64 at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }
std::int16_t Le16s(const std::uint8_t* p) { return qFromLittleEndian<std::int16_t>(p); }

// Ids match byte by byte; two bytes also match when they differ by exactly 32
// (an id in capitals matches its lower-case form).
bool IdAt(const QByteArray& b, qint64 at, const char* id)
{
    if (at < 0 || at + 4 > b.size())
        return false;
    for (int i = 0; i < 4; ++i) {
        const int a = quint8(b[at + i]);
        const int c = quint8(id[i]);
        // The rule works on the byte values, not on letters: the space in "fmt " (0x20) also
        // matches a zero byte.
        if (a != c && std::abs(a - c) != 32)
            return false;
    }
    return true;
}

// Tries every byte position from the given one on, aligned or not, and returns -1 when the id does
// not occur.
qint64 FindId(const QByteArray& b, qint64 from, const char* id)
{
    for (qint64 p = from; p + 4 <= b.size(); ++p)
        if (IdAt(b, p, id))
            return p;
    return -1;
}

// The "data" size field has to lie within this many bytes from the start, or the file is refused.
// Prepare keeps the same amount of an existing file, which therefore covers the fields that Done
// patches when appending.
constexpr int HeaderLimit = 4096;

// What ParseWaveHeader found. Positions count from the first byte of the parsed header, so they
// are stream positions only if that header was taken from the stream's start.
struct TWaveHeaderInfo {
    QByteArray Fmt;  // the "fmt " data (as far as it lies in the header)
    // The size the chunk claims. It can be larger than Fmt.size() when the chunk runs past the
    // header bytes at hand, so the two are compared where the whole chunk is needed.
    std::uint32_t FmtSize = 0;
    bool HasFact = false;
    std::uint32_t Fact = 0;
    qint64 FactPos = 0;
    std::uint32_t DataSize = 0;
    qint64 DataSizePos = 0;
    qint64 DataStart = 0;
};

// Walks the chunks of a RIFF WAVE header held in head: "fmt " first, then a
// "fact" when one comes before "data". False when the "data" size field does
// not lie within head.
bool ParseWaveHeader(const QByteArray& head, TWaveHeaderInfo& info)
{
    const qint64 riff = FindId(head, 0, "RIFF");
    if (riff < 0)
        return false;
    // The RIFF size is not used. Both ids are searched for, so bytes in front of them do not stop
    // the parsing.
    const qint64 wave = FindId(head, riff + 4, "WAVE");
    if (wave < 0)
        return false;
    qint64 pos = wave + 4;
    bool haveFmt = false;
    while (pos + 8 <= head.size()) {
        const std::uint32_t size = Le32(head, pos + 4);
        const qint64 body = pos + 8;
        // Until "fmt " has been seen, other chunks are stepped over, a "data" chunk included,
        // since its bytes could not be interpreted without a format.
        if (!haveFmt) {
            if (IdAt(head, pos, "fmt ")) {
                haveFmt = true;
                info.FmtSize = size;
                info.Fmt = head.mid(body, qsizetype(std::min<qint64>(size, head.size() - body)));
            }
        } else if (IdAt(head, pos, "fact")) {
            // A "fact" whose value is cut off by the end of the header counts as absent.
            if (body + 4 <= head.size()) {
                info.HasFact = true;
                info.Fact = Le32(head, body);
                info.FactPos = body;
            }
        } else if (IdAt(head, pos, "data")) {
            info.DataSize = size;
            info.DataSizePos = pos + 4;
            info.DataStart = body;
            return true;
        }
        // The 32-bit size is added in 64 bits, so a huge value cannot wrap round to an earlier
        // position; it just ends the loop.
        pos = body + qint64(size);
    }
    return false;
}

// The end of the 16-byte sub-format field. The two bytes before it carry the format code, so the
// reader compares the same tail for integer and float data, and the writer appends it after its
// own code.
const char PcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, (char)0x80, 0x00, 0x00, (char)0xAA, 0x00, 0x38,
                              (char)0x9B, 0x71};

// Overwrites four bytes at an absolute position and leaves the stream right behind them. The
// stream must be seekable; a failed seek or a short write throws.
void Put32(QIODevice& s, qint64 at, std::uint32_t v)
{
    char b[4];
    qToLittleEndian<std::uint32_t>(v, b);
    if (!s.seek(at) || s.write(b, 4) != 4)
        throw EAudioException(QStringLiteral("Cannot write the file: ") + s.errorString());
}

std::uint32_t SizeField(qint64 v)
{
    // Limits the value instead of letting it wrap: 5 GiB becomes 0xFFFFFFFF and not 1 GiB.
    // ScanHeader reads that value in a "data" size as "up to the end of the stream".
    return std::uint32_t(std::clamp<qint64>(v, 0, 0xFFFFFFFFll));
}

}  // namespace

// ================================================================== TWaveIn

TWaveIn::TWaveIn(QObject* owner) : TAudioFileIn(owner) {}

// CloseFile takes the same lock again, which works only because the mutex is recursive.
TWaveIn::~TWaveIn()
{
    std::lock_guard<std::recursive_mutex> lock(FOpenLock);
    if (FOpenCount > 0)
        CloseFile();
}

// Fills the format fields from the stream's header and leaves the stream at the first data byte.
// OpenFile calls it a second time on the converted wave for wtACM, so it resets what an earlier
// scan left. False means that the format is unknown or that CheckFormat refused it.
bool TWaveIn::ScanHeader()
{
    FByteTotal = 0;
    FChannels = FSampleFreq = FBitsPerSample = 0;
    FWavType = wtUnsupported;
    FTruncated = false;
    FHasFact = false;
    QIODevice& s = *FSourceStream;
    if (!s.isSequential())
        s.seek(0);
    // Peeking leaves the bytes in the stream. A sequential stream cannot go back, and how many of
    // them belong to the header is known only after the parsing.
    const QByteArray head = s.peek(HeaderLimit);
    TWaveHeaderInfo info;
    // Both sizes are checked: the claimed one and the bytes really at hand. The fixed fields read
    // below take up exactly these 16 bytes.
    if (!ParseWaveHeader(head, info) || info.Fmt.size() < 16 || info.FmtSize < 16)
        return false;
    const QByteArray& f = info.Fmt;
    FFormatTag = Le16(f, 0);
    FChannels = Le16(f, 2);
    FSampleFreq = Le32(f, 4);
    const std::uint16_t align = Le16(f, 12);
    FFileBits = Le16(f, 14);
    FBitsPerSample = FFileBits;
    switch (FFormatTag) {
    case 1: FWavType = wtPCM; break;
    case 0x11: FWavType = wtDVIADPCM; break;
    case 2: FWavType = wtMSADPCM; break;
    case 3: FWavType = wtIEEEFloat; break;
    case 6:     // a-law
    case 7:     // mu-law
    case 0x31:  // GSM 6.10
    case 0x50:  // MPEG audio
    case 0x55:  // MPEG layer 3
        FWavType = wtACM;
        break;
    case 0xFFFE: {
        // The sub-format is taken from the last 16 bytes of the chunk, so the chunk has to be
        // complete within the peeked header.
        if (f.size() < 40 || f.size() != qsizetype(info.FmtSize))
            return false;
        const QByteArray sub = f.right(16);
        // Only codes 1 and 3 are accepted, so the high byte of the code must be zero.
        if (std::memcmp(sub.constData() + 2, PcmGuidTail, 14) != 0 || sub[1] != 0)
            return false;
        if (sub[0] == 1)
            FWavType = wtExtPCM;
        else if (sub[0] == 3)
            FWavType = wtExtIEEEFloat;
        else
            return false;
        break;
    }
    default:
        return false;
    }
    if (FWavType == wtDVIADPCM || FWavType == wtMSADPCM) {
        if (f.size() < 20)
            return false;
        const std::uint16_t spb = Le16(f, 18);
        if (FWavType == wtDVIADPCM) {
            FImaBlockAlign = align;
            FImaSamplesPerBlock = spb;
        } else {
            FMsBlockAlign = align;
            FMsSamplesPerBlock = spb;
            if (f.size() < 22)
                return false;
            FMsNumCoef = Le16(f, 20);
            // At most 32 coefficient pairs are taken over, whatever the header claims.
            // DecodeMsBlock applies the same limit to the predictor index of a block.
            const int pairs = std::min<int>(FMsNumCoef, 32);
            if (f.size() < 22 + pairs * 4)
                return false;
            for (int i = 0; i < pairs * 2; ++i)
                FMsCoefs[i] = std::int16_t(Le16(f, 22 + i * 2));
        }
    }
    FHasFact = info.HasFact;
    if (FWavType == wtDVIADPCM)
        FImaSampleCount = info.Fact;
    else
        FMsSampleCount = info.Fact;

    FDataOffset = info.DataStart;
    const qint64 streamSize = s.isSequential() ? -1 : s.size();
    qint64 size = info.DataSize;
    // A stream of known size is compared with the claimed size. If the header claims 1000 bytes
    // and 600 follow, FTruncated is set and FDataEnd is the stream's end, while FDataSize stays
    // 1000, so the announced length is still the claimed one.
    if (streamSize >= 0) {
        const qint64 avail = std::max<qint64>(0, streamSize - FDataOffset);
        if (info.DataSize == 0 || info.DataSize == 0xFFFFFFFFu) {
            size = avail;  // a writer that never finished its header: read to the end
            FDataEnd = streamSize;
        } else if (qint64(info.DataSize) > avail) {
            FTruncated = true;
            FDataEnd = streamSize;
        } else {
            FDataEnd = FDataOffset + info.DataSize;
        }
    } else {
        FDataEnd = FDataOffset + size;
    }
    FDataSize = size;
    // For these kinds the data size is also the length, apart from 64-bit floats, which OpenFile
    // halves. The compressed kinds keep 0 here until OpenFile has worked out their length.
    if (FWavType == wtPCM || FWavType == wtExtPCM || FWavType == wtIEEEFloat || FWavType == wtExtIEEEFloat)
        FByteTotal = size;
    if (!s.isSequential())
        s.seek(FDataOffset);
    else
        s.read(FDataOffset);
    return CheckFormat();
}

// Every value of the header is checked against what the decoders and their
// buffers can take: a damaged header never reaches them.
bool TWaveIn::CheckFormat()
{
    if (FSampleFreq == 0 || FSampleFreq > 1000000 || FChannels == 0)
        return false;
    switch (FWavType) {
    case wtPCM:
    case wtExtPCM:
        return FChannels <= 32 && (FFileBits == 8 || FFileBits == 16 || FFileBits == 24 || FFileBits == 32);
    case wtIEEEFloat:
    case wtExtIEEEFloat:
        return FChannels <= 32 && (FFileBits == 32 || FFileBits == 64);
    case wtDVIADPCM: {
        if (FFileBits != 4 || FChannels > 2)
            return false;
        const int n = int(FChannels);
        const int b = FImaBlockAlign;
        // A block needs more than its 4 header bytes per channel. Stereo data come in groups of 8
        // bytes, 4 for each channel, so the rest must divide evenly.
        if (b <= 4 * n || (n == 2 && (b - 8) % 8 != 0))
            return false;
        // One frame sits in the block header and each further byte of a channel holds two. A
        // stereo block of 1024 bytes gives 1 + 1016 * 2 / 2 = 1017 frames, or 4068 decoded bytes,
        // which must fit into the block buffer.
        const int frames = 1 + (b - 4 * n) * 2 / n;
        if (frames * n * 2 > int(BlockBufSize))
            return false;
        if (FImaSamplesPerBlock > frames)
            return false;
        return true;
    }
    case wtMSADPCM: {
        if (FChannels > 2 || FMsNumCoef == 0)
            return false;
        const int n = int(FChannels);
        const int b = FMsBlockAlign;
        if (b <= 7 * n)
            return false;
        // The 7 header bytes per channel already contain two samples. A mono block of 256 bytes
        // gives 2 + 249 * 2 = 500 frames; the header may claim fewer but not more.
        const int frames = 2 + (b - 7 * n) * 2 / n;
        if (FMsSamplesPerBlock < 2 || FMsSamplesPerBlock > frames)
            return false;
        if (FMsSamplesPerBlock * n * 2 > int(BlockBufSize))
            return false;
        return true;
    }
    // No limits on bits or channels are needed here, because the converted wave goes through
    // ScanHeader and this check under its own format.
    case wtACM:
        return true;
    default:
        return false;
    }
}

// Opens once: further calls while open change nothing, and a single CloseFile ends it. A header
// that cannot be used still counts as open, with FReadable false, while a failed conversion does
// not count.
void TWaveIn::OpenFile()
{
    std::lock_guard<std::recursive_mutex> lock(FOpenLock);
    if (FOpenCount > 0)
        return;
    FReadable = true;
    FFloat32 = false;
    FWavType = wtUnsupported;
    if (!FSourceStream) {
        FSourceStream = new TAudioFileStream(FFileName, TAudioFileStream::fmOpenReadShareDenyWrite);
        FStreamBorrowed = false;
    }
    FCanSeek = !FSourceStream->isSequential();
    if (!ScanHeader()) {
        FWavType = wtUnsupported;
        FReadable = false;
        ++FOpenCount;
        return;
    }
    switch (FWavType) {
    case wtDVIADPCM: {
        const int n = int(FChannels);
        // Frames in a full block, by the same formula as in CheckFormat and SeekInternal. The
        // three must agree, or length and position drift apart.
        const std::int64_t perBlock = 1 + (FImaBlockAlign - 4 * n) * 2 / n;
        // A truncated file announces what its header claims, so that reading
        // runs into the missing part and fails there, as for PCM.
        const std::int64_t dataBytes = FTruncated ? FDataSize : FDataEnd - FDataOffset;
        const std::int64_t full = dataBytes / FImaBlockAlign;
        const std::int64_t part = dataBytes % FImaBlockAlign;
        std::int64_t capacity = full * perBlock;
        // A short last block counts as far as DecodeImaBlock can use it. Of 100 bytes, mono gives
        // 1 + 96 * 2 = 193 frames; stereo gives 1 + 88 = 89, since the 4 bytes after the last full
        // group are dropped.
        if (part > 4 * n)
            capacity += 1 + (n == 2 ? (part - 8) / 8 * 8 : (part - 4) * 2);
        // The "fact" count leaves out the padding of the last block. Two mono blocks of 256 bytes
        // hold 1010 frames; with a count of 1000 the announced length is 1000. A count above the
        // capacity is cut to it unless the file is truncated.
        std::int64_t frames = FHasFact && FImaSampleCount > 0 ? FImaSampleCount : capacity;
        if (!FTruncated)
            frames = std::min(frames, capacity);
        FBitsPerSample = 16;
        FByteTotal = std::int64_t(FChannels) * frames * 2;
        break;
    }
    case wtMSADPCM: {
        const int n = int(FChannels);
        const std::int64_t perBlock = FMsSamplesPerBlock;
        // A truncated file announces what its header claims, so that reading
        // runs into the missing part and fails there, as for PCM.
        const std::int64_t dataBytes = FTruncated ? FDataSize : FDataEnd - FDataOffset;
        const std::int64_t full = dataBytes / FMsBlockAlign;
        const std::int64_t part = dataBytes % FMsBlockAlign;
        std::int64_t capacity = full * perBlock;
        // Here a bare block header is enough to count, as it holds two frames by itself. The
        // samples per block from the header remain the upper limit.
        if (part >= 7 * n)
            capacity += std::min<std::int64_t>(perBlock, 2 + (part - 7 * n) * 2 / n);
        std::int64_t frames = FHasFact && FMsSampleCount > 0 ? FMsSampleCount : capacity;
        if (!FTruncated)
            frames = std::min(frames, capacity);
        FBitsPerSample = 16;
        FByteTotal = std::int64_t(FChannels) * frames * 2;
        break;
    }
    case wtIEEEFloat:
    case wtExtIEEEFloat:
        // Singles turn into 32-bit integers of the same size. Doubles shrink from 8 to 4 bytes, so
        // the length is halved; FFileBits keeps the size in the file for reading.
        if (FFileBits == 32)
            FFloat32 = true;
        else
            FByteTotal = FByteTotal / 2;
        FBitsPerSample = 32;
        break;
    case wtACM: {
        TWaveConverter converter;
        // ScanHeader left the stream at the data, but the converter has to see the header too.
        FSourceStream->seek(0);
        converter.LoadFromWaveStream(*FSourceStream);
        const int converted = converter.Convert();
        if (converted != 0) {
            FReadable = false;
            // The call returns or throws without counting as open, so CloseFile would do nothing
            // later: an owned stream has to be freed here.
            if (!FStreamBorrowed)
                FreeOwnedStream();
            if (converted == TWaveConverter::FFmpegMissing)
                throw EAudioException(FFmpegLoadError());
            return;  // does not count as open
        }
        FConverted = std::make_unique<QBuffer>();
        FConverted->open(QIODevice::ReadWrite);
        converter.SaveToWaveStream(*FConverted);
        FConverted->seek(0);
        // The converted wave takes the place of the source, and the original stream with its
        // ownership flag is put aside for CloseFile. The buffer is marked as borrowed because
        // FConverted owns it; FreeOwnedStream must not get it.
        FOrigStream = FSourceStream;
        FOrigStreamAssigned = FStreamBorrowed;
        FSourceStream = FConverted.get();
        FStreamBorrowed = true;
        if (!ScanHeader()) {
            FReadable = false;
        }
        // The second scan has set the type of the converted data. It is put back so that the file
        // still shows as converted; GetDataInternal reads wtACM like PCM.
        FWavType = wtACM;
        break;
    }
    default:
        break;
    }
    ++FOpenCount;
}

void TWaveIn::CloseFile()
{
    std::lock_guard<std::recursive_mutex> lock(FOpenLock);
    if (FOpenCount == 0)
        return;
    // The original stream and its flag come back first, so that the decision below is about that
    // stream and not about the buffer just destroyed.
    if (FConverted) {
        FSourceStream = FOrigStream;
        FStreamBorrowed = FOrigStreamAssigned;
        FConverted.reset();
        FOrigStream = nullptr;
    }
    if (!FStreamBorrowed)
        FreeOwnedStream();
    else if (FSourceStream && !FSourceStream->isSequential())
        FSourceStream->seek(0);
    FOpenCount = 0;
}

// Reads until count is reached, the data end or a failed read. Fewer bytes than asked for, down to
// 0, are a normal result that the callers handle.
std::uint32_t TWaveIn::ReadData(std::uint8_t* dest, std::uint32_t count)
{
    QIODevice& s = *FSourceStream;
    if (!s.isSequential()) {
        // Stops at the data end, so chunks that follow the sound are not taken for samples.
        const qint64 left = FDataEnd - s.pos();
        if (left <= 0)
            return 0;
        count = std::uint32_t(std::min<qint64>(count, left));
    }
    std::uint32_t got = 0;
    while (got < count) {
        const qint64 n = s.read(reinterpret_cast<char*>(dest) + got, count - got);
        if (n <= 0)
            break;
        got += std::uint32_t(n);
    }
    return got;
}

// Called when a refill gave nothing: it separates a regular end from data that stop before the
// claimed size.
void TWaveIn::RaiseIfTruncated()
{
    if (FTruncated)
        throw EAudioException(QStringLiteral("The file is truncated: its data end early"));
}

// Decodes one block into FBlockBuf and sets FBufTail to the number of bytes. A block without data
// behind its header leaves 0, which the caller takes as the end. CheckFormat has made sure that a
// full block fits into the buffer.
void TWaveIn::DecodeImaBlock(const std::uint8_t* block, std::uint32_t size)
{
    const int n = int(FChannels);
    FBufTail = 0;
    if (int(size) <= 4 * n)
        return;
    std::int32_t pred[2];
    int index[2];
    auto* out = reinterpret_cast<std::int16_t*>(FBlockBuf.data());
    for (int c = 0; c < n; ++c) {
        pred[c] = Le16s(block + 4 * c);
        index[c] = block[4 * c + 2];
        // An index above 88 would read past the step table.
        if (index[c] > 88)
            throw EAudioException(QStringLiteral("The ADPCM data is damaged"));
        // The predictor in the block header is itself the first frame of the block.
        out[c] = std::int16_t(pred[c]);
    }
    int frames = 1;
    if (n == 1) {
        for (std::uint32_t i = 4; i < size; ++i) {
            // The low nibble is the earlier sample. MS ADPCM has it the other way round.
            out[frames++] = ImaExpand(pred[0], index[0], block[i] & 0x0F);
            out[frames++] = ImaExpand(pred[0], index[0], block[i] >> 4);
        }
    } else {
        const std::uint32_t groups = (size - 8) / 8;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const std::uint8_t* p = block + 8 + g * 8;
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < 8; ++k) {
                    // Each group holds 4 bytes for the left channel, then 4 for the right, with 8
                    // codes each. For c = 1 and k = 5 this is byte 6 and its high nibble.
                    const std::uint8_t b = p[c * 4 + k / 2];
                    const int code = (k & 1) ? (b >> 4) : (b & 0x0F);
                    out[(frames + k) * 2 + c] = ImaExpand(pred[c], index[c], code);
                }
            }
            frames += 8;
        }
    }
    FBufTail = std::uint32_t(frames * n * 2);
}

void TWaveIn::DecodeMsBlock(const std::uint8_t* block, std::uint32_t size)
{
    const int n = int(FChannels);
    FBufTail = 0;
    if (int(size) < 7 * n)
        return;
    int predIndex[2];
    std::int32_t delta[2], s1[2], s2[2];
    // The mono fields lie one after the other. In stereo each field comes for both channels before
    // the next one starts, hence the separate offsets.
    if (n == 1) {
        predIndex[0] = block[0];
        delta[0] = Le16s(block + 1);
        s1[0] = Le16s(block + 3);
        s2[0] = Le16s(block + 5);
    } else {
        for (int c = 0; c < 2; ++c) {
            predIndex[c] = block[c];
            delta[c] = Le16s(block + 2 + 2 * c);
            s1[c] = Le16s(block + 6 + 2 * c);
            s2[c] = Le16s(block + 10 + 2 * c);
        }
    }
    const int coefCount = std::min<int>(FMsNumCoef, 32);
    for (int c = 0; c < n; ++c)
        if (predIndex[c] >= coefCount)
            throw EAudioException(QStringLiteral("The ADPCM data is damaged"));
    auto* out = reinterpret_cast<std::int16_t*>(FBlockBuf.data());
    const int maxFrames = std::min<int>(FMsSamplesPerBlock, 2 + (int(size) - 7 * n) * 2 / n);
    // s2 is the older of the two header samples and therefore goes out first.
    int at = 0;
    for (int c = 0; c < n; ++c)
        out[at++] = std::int16_t(s2[c]);
    for (int c = 0; c < n; ++c)
        out[at++] = std::int16_t(s1[c]);
    const int total = std::max(maxFrames, 2) * n;
    int channel = 0;
    for (std::uint32_t i = std::uint32_t(7 * n); i < size && at < total; ++i) {
        for (int half = 0; half < 2 && at < total; ++half) {
            const int nibble = half == 0 ? (block[i] >> 4) : (block[i] & 0x0F);
            // Turns the nibble into a signed code: 15 becomes -1 and 8 becomes -8.
            const int code = nibble >= 8 ? nibble - 16 : nibble;
            const int c = channel;
            const std::int64_t coef1 = FMsCoefs[predIndex[c] * 2];
            const std::int64_t coef2 = FMsCoefs[predIndex[c] * 2 + 1];
            // The two last samples, weighted in 1/256, plus the code times the step. With s1 =
            // 1000, s2 = 900, coefficients 512 and -256, code -1 and a step of 20: 281600 / 256 =
            // 1100, less 20 is 1080. The sums are 64 bits wide so that extreme header values
            // cannot overflow them.
            const std::int64_t pred = std::clamp<std::int64_t>(
                (s1[c] * coef1 + s2[c] * coef2) / 256 + code * std::int64_t(delta[c]), -32768, 32767);
            s2[c] = s1[c];
            s1[c] = std::int32_t(pred);
            // The step adapts within what a block header can carry (a 16-bit
            // value), and never below 16: damaged data cannot make it grow
            // without bound.
            delta[c] = std::clamp(MsAdaptationTable[nibble] * delta[c] / 256, 16, 32767);
            out[at++] = std::int16_t(pred);
            // In stereo the nibbles alternate between the channels; in mono this stays 0.
            channel = (channel + 1) % n;
        }
    }
    FBufTail = std::uint32_t(std::min(at, total) * 2);
}

// On entry bytes is the amount wanted, on return the amount delivered, with buffer pointing into
// FBlockBuf. The data are not copied, so the next refill overwrites them. A null buffer with 0
// bytes means the end.
void TWaveIn::GetDataInternal(std::uint8_t*& buffer, std::uint32_t& bytes)
{
    if (!FDelivering || !FSourceStream)
        throw EAudioException(QStringLiteral("The Stream is not opened"));
    // FBufHead counts from 1 and FBufTail is the last filled byte, so tail < head means empty.
    // After 4068 decoded bytes and a request for 1000, head is 1001 and 3068 bytes remain.
    if (FBufTail < FBufHead) {
        FBufHead = 1;
        FBufTail = 0;
        std::uint8_t* buf = FBlockBuf.data();
        switch (FWavType) {
        case wtPCM:
        case wtExtPCM:
        case wtACM: {
            const std::uint32_t frame = FChannels * (FBitsPerSample / 8);
            // The buffer is filled with whole frames only, and an incomplete frame at the data end
            // is dropped. Otherwise the next refill would start in the middle of a frame and mix
            // up the channels.
            std::uint32_t n = ReadData(buf, BlockBufSize - BlockBufSize % frame);
            FBufTail = n - n % frame;
            break;
        }
        case wtDVIADPCM: {
            FRawBlock.resize(FImaBlockAlign);
            const std::uint32_t got = ReadData(FRawBlock.data(), FImaBlockAlign);
            DecodeImaBlock(FRawBlock.data(), got);
            break;
        }
        case wtMSADPCM: {
            FRawBlock.resize(FMsBlockAlign);
            const std::uint32_t got = ReadData(FRawBlock.data(), FMsBlockAlign);
            DecodeMsBlock(FRawBlock.data(), got);
            break;
        }
        case wtIEEEFloat:
        case wtExtIEEEFloat: {
            const std::uint32_t fileFrame = FChannels * (FFileBits / 8);
            // Rounding to 8 bytes per channel suits singles as well as doubles, since a frame of
            // doubles is two frames of singles long.
            std::uint32_t n = ReadData(buf, BlockBufSize - BlockBufSize % (FChannels * 8));
            n -= n % fileFrame;
            if (FFloat32) {
                ConvertSinglesToInts(buf, n);
                FBufTail = n;
            } else {
                ConvertDoublesToInts(buf, n);
                // The doubles have been turned into 4-byte integers, so only half of the bytes
                // count.
                FBufTail = n / 2;
            }
            break;
        }
        default:
            break;
        }
        if (FBufTail == 0) {
            RaiseIfTruncated();
            buffer = nullptr;
            bytes = 0;
            return;
        }
    }
    const std::uint32_t frame = FChannels * (FBitsPerSample / 8);
    // Cut to whole frames of the decoded format: 1001 bytes of 16-bit stereo become 1000.
    bytes -= bytes % frame;
    bytes = std::min(bytes, FBufTail - FBufHead + 1);
    buffer = FBlockBuf.data() + (FBufHead - 1);
    FBufHead += bytes;
}

bool TWaveIn::SeekInternal(std::int64_t& sampleNum)
{
    // Drops what is left of the current block, so that the next request reads from the new
    // position.
    FBufHead = 1;
    FBufTail = 0;
    if (!FSourceStream)
        return false;
    switch (FWavType) {
    case wtPCM:
        return FSourceStream->seek(FDataOffset + sampleNum * (FBitsPerSample / 8) * FChannels);
    case wtDVIADPCM: {
        const int n = int(FChannels);
        const std::int64_t perBlock = 1 + (FImaBlockAlign - 4 * n) * 2 / n;
        // ADPCM can only be entered at a block header, where predictor and index are stored. With
        // mono blocks of 256 bytes (505 frames), sample 1200 lies in block 2, so the stream goes
        // to 512 bytes past the data start.
        return FSourceStream->seek(FDataOffset + (sampleNum / perBlock) * FImaBlockAlign);
    }
    case wtMSADPCM:
        return FSourceStream->seek(FDataOffset + (sampleNum / FMsSamplesPerBlock) * FMsBlockAlign);
    default:
        return false;
    }
}

// ================================================================== TWaveOut

TWaveOut::TWaveOut(QObject* owner) : TAudioFileOut(owner) {}

// Done here and not left to the base class: once this destructor has ended, virtual calls on the
// object no longer reach the methods of this class.
TWaveOut::~TWaveOut()
{
    DestroyWorker();
}

// Other types, and any change while a run delivers, are ignored without an error. wtExtPCM cannot
// be asked for; Prepare chooses it from the input's format.
void TWaveOut::SetWavType(TWavType v)
{
    if ((v == wtPCM || v == wtDVIADPCM) && !FDelivering)
        FWavType = v;
}

// Invalid sizes are ignored silently. The multiple of 4 is enough for mono; Prepare asks for 8 in
// stereo.
void TWaveOut::SetBlockSize(std::uint16_t v)
{
    if (v != 0 && v % 4 == 0 && !FDelivering)
        FBlockSize = v;
}

void TWaveOut::WriteBytes(const void* data, qint64 size)
{
    // Cleared so that the code passed on with the exception does not come from some earlier call.
    errno = 0;
    if (FSourceStream->write(static_cast<const char*>(data), size) != size)
        throw EAudioException(QStringLiteral("Cannot write the file: ") + FSourceStream->errorString(), errno);
}

// Writes the whole header before any sound. The sizes come from the length the input announces,
// with an unknown (negative) one taken as 0; they are provisional, and Done replaces them. Done
// uses fixed offsets for new files, so a change of the layout here has to be made there too.
void TWaveOut::WriteHeader()
{
    const std::int64_t total = std::max<std::int64_t>(Input()->ByteTotal(), 0);
    QByteArray h;
    auto add16 = [&h](std::uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    auto add32 = [&h](std::uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    const std::uint16_t align = std::uint16_t(FBits * FChannels / 8);
    if (FWavType == wtPCM) {
        h += "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 are 36. The other
        // two layouts have 68 and 60 bytes, hence 60 and 52.
        add32(SizeField(total + 36));
        h += "WAVEfmt ";
        add32(16);
        add16(1);
        add16(FChannels);
        add32(FRate);
        add32(FRate * align);
        add16(align);
        add16(FBits);
        h += "data";
        add32(SizeField(total));
    } else if (FWavType == wtExtPCM) {
        h += "RIFF";
        add32(SizeField(total + 60));
        h += "WAVEfmt ";
        add32(40);
        add16(0xFFFE);
        add16(FChannels);
        add32(FRate);
        add32(FRate * align);
        add16(align);
        add16(FBits);
        // Size of the extension that follows: 2 bytes for the valid bits, 4 for the channel mask
        // and 16 for the sub-format.
        add16(22);
        add16(FBits);
        // One bit per speaker position. Channel counts without an entry get 0, which assigns no
        // positions.
        std::uint32_t mask = 0;
        switch (FChannels) {
        case 1: mask = 1; break;
        case 2: mask = 3; break;
        case 6: mask = 63; break;
        case 8: mask = 255; break;
        default: mask = 0; break;
        }
        add32(mask);
        h += char(1);
        h += char(0);
        h.append(PcmGuidTail, 14);
        h += "data";
        add32(SizeField(total));
    } else {
        const int n = FChannels;
        const int b = FBlockSize;
        // Frames per block: 2 * (b - 4) + 1 in mono, (b - 8) + 1 in stereo. The integer division 2
        // / n works for one or two channels only, which Prepare has checked before.
        const std::uint16_t s = std::uint16_t((2 / n) * (b - 4 * n) + 1);
        const std::uint32_t frames = std::uint32_t((total / (FBits / 8)) / n);
        const std::uint32_t dataSize = std::uint32_t(std::llround(double(frames) / s)) * std::uint32_t(b);
        h += "RIFF";
        add32(dataSize + 52);
        h += "WAVEfmt ";
        add32(20);
        add16(0x11);
        add16(std::uint16_t(n));
        add32(FRate);
        add32((FRate / s) * std::uint32_t(b));
        add16(std::uint16_t(b));
        add16(4);
        add16(2);
        add16(s);
        h += "fact";
        add32(4);
        add32(frames);
        h += "data";
        add32(dataSize);
    }
    WriteBytes(h.constData(), h.size());
}

bool TWaveOut::ScanAppendHeader()
{
    QIODevice& s = *FSourceStream;
    s.seek(0);
    const QByteArray head = s.read(HeaderLimit);
    TWaveHeaderInfo info;
    // 0 means that nothing can be appended, 1 is PCM and 2 is IMA ADPCM. The result can be true
    // with kind 0, so the caller has to look at both.
    FAppendKind = 0;
    if (!ParseWaveHeader(head, info) || info.Fmt.size() < 16)
        return false;
    const std::uint16_t tag = Le16(info.Fmt, 0);
    FAppendKind = tag == 1 ? 1 : tag == 0x11 ? 2 : 0;
    FAppendChannels = Le16(info.Fmt, 2);
    FAppendRate = Le32(info.Fmt, 4);
    FAppendBits = Le16(info.Fmt, 14);
    if (FAppendKind == 2) {
        // The block size of the existing file replaces the one set by the user, because the blocks
        // of one file must all have the same size.
        FBlockSize = Le16(info.Fmt, 12);
        // Done has to update the frame count in "fact", so an ADPCM file without that chunk is not
        // appended to.
        if (!info.HasFact)
            FAppendKind = 0;
        FAppendFact = info.Fact;
        FFactPos = std::int32_t(info.FactPos);
    }
    FAppendDataSize = info.DataSize;
    FDataSizePos = std::int32_t(info.DataSizePos);
    FDataStart = std::int32_t(info.DataStart);
    return true;
}

// Chooses the target, starts the input, settles the format and leaves the stream where the sound
// goes. When it refuses, it throws with FFileOpened false, from which Done knows that only the
// temporary file is left to clear away.
void TWaveOut::Prepare()
{
    FEndReached = false;
    FAppending = false;
    FFileOpened = false;
    FTempName.clear();
    FImaFrames = 0;
    FOriginalSize = 0;
    bool existed = false;
    if (!FSourceStream) {
        if (FFileName.isEmpty())
            throw EAudioException(QStringLiteral("File name is not assigned."));
        if (FFileMode == foAppend && QFile::exists(FFileName)) {
            FSourceStream = new TAudioFileStream(FFileName, TAudioFileStream::fmOpenReadWriteExclusive);
            existed = true;
        } else {
            // Written under a temporary name and renamed at a good end, so that
            // a failed or stopped run never leaves a file that looks complete.
            FTempName = FFileName + QStringLiteral(".part");
            FSourceStream = new TAudioFileStream(FTempName, TAudioFileStream::fmCreate);
        }
        FStreamBorrowed = false;
    } else {
        existed = FFileMode == foAppend;
    }
    FFileOpened = true;
    FOrigHead.clear();
    // Size and header bytes from before the run, with which Done can undo an append that failed.
    if (existed) {
        FOriginalSize = FSourceStream->size();
        if (FSourceStream->seek(0))
            FOrigHead = FSourceStream->read(HeaderLimit);
    }

    // Lets go of input and stream before throwing, so no code after a call to it runs.
    auto refuse = [this](const QString& message) {
        Input()->Flush();
        FreeOwnedStream();
        FFileOpened = false;
        throw EAudioException(message);
    };

    Input()->Init();
    FChannels = std::uint16_t(Input()->GetChannels());
    FRate = Input()->GetSampleRate();
    FBits = std::uint16_t(Input()->GetBitsPerSample());
    // More than two channels or 16 bits call for the extended header, even if ADPCM was chosen.
    if ((FChannels > 2 || FBits > 16) && !FCreateNonMsHeaders)
        FWavType = wtExtPCM;

    // An existing but empty file has nothing to match and gets a header like a new one. Otherwise
    // the type found in the file overrides the chosen one.
    if (existed && FOriginalSize > 0) {
        if (!ScanAppendHeader() || FAppendKind == 0)
            refuse(QStringLiteral("Cannot append data to this .wav file."));
        FWavType = FAppendKind == 1 ? wtPCM : wtDVIADPCM;
        FAppending = true;
    }
    switch (FWavType) {
    case wtPCM:
        if (FAppending) {
            if (FAppendRate != FRate || FAppendBits != FBits || FAppendChannels != FChannels)
                refuse(QStringLiteral("Cannot append data in different audio format."));
            FSourceStream->seek(FSourceStream->size());
        } else {
            WriteHeader();
        }
        break;
    case wtDVIADPCM:
        if (FBits != 16)
            refuse(QStringLiteral("Cannot encode 8 bit sound into ADPCM."));
        // Stereo needs a multiple of 8 because EncodeImaBlock always writes full groups of 8
        // frames; anything else would run past the end of the sample and block buffers.
        if (FChannels > 2 || FBlockSize <= 4 * FChannels || (FChannels == 2 && FBlockSize % 8 != 0))
            refuse(QStringLiteral("Cannot encode this channel count or block size into ADPCM."));
        if (FAppending) {
            if (FAppendRate != FRate || FAppendChannels != FChannels)
                refuse(QStringLiteral("Cannot append data in different audio format."));
            FSourceStream->seek(FSourceStream->size());
        } else {
            WriteHeader();
            FImaIndex = {0, 0};
        }
        break;
    default:
        FWavType = wtExtPCM;
        WriteHeader();
        break;
    }
}

// Writes the first frame as it is into the block header and codes the others against it. The
// predictor starts anew with each block, while the step index carries on from the last one; as the
// header records both, a block can be decoded by itself.
void TWaveOut::EncodeImaBlock(const std::int16_t* samples, int frames, std::uint8_t* block)
{
    const int n = FChannels;
    for (int c = 0; c < n; ++c) {
        FImaPred[c] = samples[c];
        qToLittleEndian<std::int16_t>(samples[c], block + 4 * c);
        block[4 * c + 2] = std::uint8_t(FImaIndex[c]);
        block[4 * c + 3] = 0;
    }
    if (n == 1) {
        std::uint8_t* p = block + 4;
        for (int f = 1; f + 1 < frames + 1; f += 2) {
            const int lo = ImaEncode(FImaPred[0], FImaIndex[0], samples[f]);
            const int hi = f + 1 < frames ? ImaEncode(FImaPred[0], FImaIndex[0], samples[f + 1]) : 0;
            *p++ = std::uint8_t(lo | (hi << 4));
        }
    } else {
        std::uint8_t* p = block + 8;
        // Reads up to frame f + 7, so frames has to be 1 plus a multiple of 8. A block of 1024
        // bytes gives 1017 = 1 + 127 * 8.
        for (int f = 1; f < frames; f += 8) {
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < 8; k += 2) {
                    const int lo = ImaEncode(FImaPred[c], FImaIndex[c], samples[(f + k) * 2 + c]);
                    const int hi = ImaEncode(FImaPred[c], FImaIndex[c], samples[(f + k + 1) * 2 + c]);
                    *p++ = std::uint8_t(lo | (hi << 4));
                }
            }
        }
    }
}

// Writes one block or buffer and returns true while more may follow. False ends the output, be it
// through abort, the end of the input or a last short block.
bool TWaveOut::DoOutput(bool abort)
{
    if (abort || FEndReached)
        return false;
    if (FWavType == wtDVIADPCM) {
        const int n = FChannels;
        const int b = FBlockSize;
        const int frames = (b - 4 * n) * 2 / n + 1;
        const int need = frames * n * 2;
        // Filled with zeros, so a last block that the input cannot fill ends in silence and still
        // has the full size.
        FImaIn.assign(size_t(need), 0);
        int got = 0;
        // CopyData may deliver less than asked for, so it is called until the block is full; 0
        // marks the end of the input.
        while (got < need) {
            const int c = Input()->CopyData(FImaIn.data() + got, need - got);
            if (c == 0) {
                FEndReached = true;
                break;
            }
            got += c;
        }
        const int real = got / (n * 2);
        if (real == 0)
            return false;  // nothing left: no block of invented silence
        FImaOut.assign(size_t(b), 0);
        EncodeImaBlock(reinterpret_cast<const std::int16_t*>(FImaIn.data()), frames, FImaOut.data());
        WriteBytes(FImaOut.data(), b);
        // Only real frames are counted, so "fact" tells a reader where the padding of the last
        // block begins.
        FImaFrames += std::uint64_t(real);
        return !FEndReached;
    }
    std::uint8_t* buffer = nullptr;
    std::uint32_t bytes = 16384;
    Input()->GetData(buffer, bytes);
    if (!buffer || bytes == 0)
        return false;
    WriteBytes(buffer, bytes);
    return true;
}

// Ends a run, good or bad: corrects the header, gets the data out, then moves the temporary file
// into place or takes the run back. Errors are collected in failed and failure instead of leaving
// at once, so that the cleaning up takes place in any case.
void TWaveOut::Done()
{
    TAudioInput* input = Input();
    if (!FFileOpened || !FSourceStream) {
        // Prepare refused the input after creating the file under its
        // temporary name: nothing of it may stay behind.
        if (!FTempName.isEmpty()) {
            QFile::remove(FTempName);
            FTempName.clear();
        }
        if (input)
            input->Flush();
        return;
    }
    QIODevice& s = *FSourceStream;
    bool failed = RunFailed();
    QString failure;
    int systemError = 0;
    auto* file = qobject_cast<QFile*>(FSourceStream);
    // Only a file that this object opened itself for appending can be cut back and restored; a
    // borrowed stream is left as it is.
    const bool inPlace = FTempName.isEmpty() && FFileMode == foAppend && file && !FStreamBorrowed;
    const auto restore = [&] {
        // Back to the file as it was before the run.
        file->resize(FOriginalSize);
        // Cutting the file is not enough, since the size fields in its header may already have
        // been changed.
        if (!FOrigHead.isEmpty() && file->seek(0))
            file->write(FOrigHead);
    };
    if (failed && inPlace) {
        restore();
    } else {
        try {
            // The sizes always come from what was really written.
            const qint64 length = s.size();
            if (FWavType == wtPCM) {
                // An existing header may have a different layout, so the position found by the
                // scan is used. A header written here has its data size at 40 and its sound from
                // 44 on.
                if (FAppending)
                    Put32(s, FDataSizePos, SizeField(length - FDataStart));
                else
                    Put32(s, 40, SizeField(length - 44));
            } else if (FWavType == wtExtPCM) {
                Put32(s, 64, SizeField(length - 68));
            } else {
                const int n = FChannels;
                const std::uint32_t s0 = std::uint32_t((2 / n) * (FBlockSize - 4 * n) + 1);
                if (FAppending) {
                    Put32(s, FDataSizePos, SizeField(length - FDataStart));
                    // Frames already in the file, counted in whole blocks: 2048 bytes of 1024-byte
                    // stereo blocks make 2034. The padding of the old last block is included,
                    // because it now lies in the middle of the sound and is decoded with the rest.
                    const std::uint64_t before = std::uint64_t(FAppendDataSize / FBlockSize) * s0;
                    Put32(s, FFactPos, SizeField(qint64(before + FImaFrames)));
                } else {
                    Put32(s, 56, SizeField(length - 60));
                    Put32(s, 48, SizeField(qint64(FImaFrames)));
                }
            }
            Put32(s, 4, SizeField(length - 8));
        } catch (const EAudioException& e) {
            failed = true;
            failure = e.Message();
            systemError = e.SystemError();
        }
    }
    errno = 0;
    // The flush runs even after a failure, but its error is recorded only if there is none yet, so
    // the first cause is the one reported.
    if (file && !file->flush() && !failed) {
        failed = true;
        failure = QStringLiteral("Cannot write the file: ") + file->errorString();
        systemError = errno;
    }
    // A file appended to in place counts as written once it is on the disk
    // (the system's answer checked); a refusal takes the run back.
    TWriteFailure written;
    if (!failed && inPlace && !ForceToDisk(file->handle(), &written)) {
        failed = true;
        failure = QStringLiteral("Cannot write the file: ") + written.Text;
        systemError = written.SystemError;
        restore();
        file->flush();
    }
    // The stream is let go before the renaming, which works on file names and not on the open
    // stream.
    FreeOwnedStream();
    FFileOpened = false;

    if (!FTempName.isEmpty()) {
        // The new file takes the place of the old one in one step, once it
        // is on the disk (a cache's once it is written); a failed run leaves
        // no old file that would look like its result.
        bool placed = true;
        if (!failed && FForceToDisk) {
            placed = PutFileInPlace(FTempName, FFileName, &written);
        } else if (!failed &&
                   std::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) != 0) {
            placed = false;
            written = SystemFailure(QFileDevice::RenameError, errno, FFileName);
        }
        if (!placed) {
            failed = true;
            failure = QStringLiteral("Cannot write the file ") + FFileName + QStringLiteral(": ") + written.Text;
            systemError = written.SystemError;
        }
        if (failed) {
            QFile::remove(FTempName);
            QFile::remove(FFileName);
        }
        FTempName.clear();
    }
    if (failed) {
        FRunFailed = true;
        // The text is empty when the run had failed before Done was called; whatever was reported
        // then is not overwritten.
        if (!failure.isEmpty())
            SetLastErrorText(failure, systemError);
    }
    if (input)
        input->Flush();
}
