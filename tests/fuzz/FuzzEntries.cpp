/*
 * Feeds arbitrary bytes to the program's file parsers and supplies well-formed sample inputs to
 * start from. The table at the end ties a name to a runner and a seed maker; FindFuzzEntry looks a
 * name up and RunFuzzEntry passes one input to its runner. A runner puts the bytes in a file or a
 * memory buffer, then drives a parser much as the program would, as a rule inside Guarded, and
 * discards the results. Seed makers mostly build their samples with the program's own writers.
 * Where a runner has several modes, WithMode in the seed maker and SplitMode in the runner must
 * agree on what each number means.
 */
#include "FuzzEntries.h"
#include "FuzzSupport.h"

// Parsers.
#include "AnsiText.h"
#include "ArcUnZip.h"
#include "AudioPipeTags.h"
#include "AudioPipeWave.h"
#include "IniFile.h"
#include "MMPCMSup.h"
#include "ProgramFolder.h"
#include "SndWaveIO.h"
#include "SubtitleText.h"
#include "UFrmUpdateMain.h"
#include "UPiboAudioClass.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "ZipLegacy.h"
#include "pibozun.h"


#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace {

using namespace PiboFuzz;

// ---------------------------------------------------------------- zip

// The archive's directory and entries, extracted into a folder of their own.
void RunZip(const std::uint8_t* data, std::size_t size)
{
    // Mode 0 opens the archive as izAssumeMulti, mode 1 as izAssumeBad. ZipSeeds adds each archive
    // once under either number.
    const TModeInput in = SplitMode(data, size, 2);
    const QString folder = FreshFolder("zip");
    const QString zip = folder + QStringLiteral("in.zip");
    if (!WriteFile(zip, in.Body))
        return;
    // Entries go to a subfolder, so one that is itself called in.zip does not land on the archive
    // being read.
    QDir().mkpath(folder + QStringLiteral("out"));
    Guarded([&] {
        TArcUnZip z;
        z.SetZipName(zip);
        z.SetDestDir(folder + QStringLiteral("out"));
        z.SetDoAll(true);
        z.SetRecreateDirs(true);
        z.SetOverwriteMode(TUZOverwriteMode::Always);
        z.SetIncompleteZipMode(in.Mode == 0 ? izAssumeMulti : izAssumeBad);
        z.SetPassword(QStringLiteral("password"));
        // The directory has to be read before Count and the per-entry calls have anything to work
        // on. The names and comments are fetched only to run the code that decodes them.
        z.ReadZip();
        for (int i = 0; i < z.Count(); ++i) {
            z.EntryFileName(i);
            z.GetFileComment(i);
        }
        z.GetZipComment();
        z.UnZip();
    });
}

QList<QByteArray> ZipSeeds()
{
    QList<QByteArray> seeds;
    const QString folder = FreshFolder("zip-seeds");
    const QString text = folder + QStringLiteral("lesson.txt");
    // A 50-byte line repeated 20 times gives 1000 bytes with long repeats for the compressor to
    // match; the second file is short and holds bytes above 0x7F.
    WriteFile(text, QByteArray("one two three four five six seven eight nine ten\r\n").repeated(20));
    const QString small = folder + QStringLiteral("a.plrc");
    WriteFile(small, QByteArray("00:00.00\r\nHello.\r\n\xC4\xE3\xBA\xC3\r\n"));
    for (const QString& file : {text, small}) {
        const QString zip = file + QStringLiteral(".zip");
        if (ZipFile(file, zip)) {
            seeds.append(WithMode(0, ReadFile(zip)));
            seeds.append(WithMode(1, ReadFile(zip)));
        }
    }
    return seeds;
}

// The legacy methods on their own: the first byte picks the method, the next
// four give the declared size.
class TFuzzLegacyIO : public TLegacyIO {
public:
    // Keeps the pointer without copying the data, so the input must outlive this object.
    // RunZipLegacy meets that by using it only within its own call.
    TFuzzLegacyIO(const std::uint8_t* data, std::size_t size, std::uint64_t expected)
        : FData(data), FSize(size), FExpected(expected)
    {
    }
    // Gives -1 once the input is used up, and again on each later call, because FPos then stays at
    // FSize.
    int ReadInputByte() override { return FPos < FSize ? FData[FPos++] : -1; }
    // Drops the bytes and adds up only their number, so a long output takes no memory here.
    void WriteOutput(const std::uint8_t*, std::size_t length) override { FWritten += length; }
    std::uint64_t ExpectedSize() const override { return FExpected; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
    std::uint64_t FExpected;
    std::uint64_t FWritten = 0;
};

// Input layout: one method byte, four bytes of declared size, then the compressed stream. Five
// bytes is the least that fills the header; the stream itself may be empty. LegacySeed writes the
// same layout.
void RunZipLegacy(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return;
    // 0 is UnShrink, 1 to 4 are UnReduce with that factor, and 5 to 7 are Explode with flags 0, 2
    // and 4. A byte of 14, for example, becomes 6 and so runs Explode with flag 2.
    const int method = data[0] % 8;
    std::uint32_t expected = 0;
    // Copied rather than read through a cast pointer, since data + 1 need not be aligned for a
    // 32-bit value. The byte order is the machine's own, as in LegacySeed.
    std::memcpy(&expected, data + 1, 4);
    // Keeps the declared size below 1 MiB, whatever the four bytes hold: 0x00100005 becomes 5.
    expected %= 1u << 20;
    TFuzzLegacyIO io(data + 5, size - 5, expected);
    Guarded([&] {
        if (method == 0)
            UnShrink(io);
        else if (method <= 4)
            UnReduce(io, method);
        else
            Explode(io, static_cast<std::uint16_t>((method - 5) * 2));  // bit 1: 8K window, bit 2: 3 trees
    });
}

// Bits from the lowest up, as the legacy methods read them.
class TLsbBits {
public:
    // Appends the lowest bits of value, lowest first, and lets a value run over into the next
    // byte. Put(97, 9) gives 0x61 and a second byte with one bit used; a following Put(98, 9)
    // makes that second byte 0xC4 and starts a third. The shift limits bits to 32.
    void Put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            // A full byte is followed by a new one only when another bit arrives, so a stream that
            // ends on a byte boundary gets no extra zero byte.
            if (FUsed == 8) {
                FOut.append('\0');
                FUsed = 0;
            }
            if (FOut.isEmpty()) {
                FOut.append('\0');
                FUsed = 0;
            }
            if (value & (1u << i))
                FOut[FOut.size() - 1] = static_cast<char>(FOut.back() | (1 << FUsed));
            ++FUsed;
        }
    }
    // Unused high bits of the last byte are zero.
    QByteArray Out() const { return FOut; }

private:
    QByteArray FOut;
    // Bits taken in the last byte of FOut, 0 to 8.
    int FUsed = 0;
};

// Builds what RunZipLegacy takes apart. Methods must be 0 to 7 here, or the remainder taken there
// would select another one.
QByteArray LegacySeed(int method, std::uint32_t expected, const QByteArray& stream)
{
    QByteArray seed(1, static_cast<char>(method));
    seed.append(reinterpret_cast<const char*>(&expected), 4);
    return seed + stream;
}

QList<QByteArray> ZipLegacySeeds()
{
    QList<QByteArray> seeds;
    // Shrink: "a b (ab) c", a partial clear, then "d" and codes from the table.
    TLsbBits shrink;
    // The codes stay 9 bits wide because the stream has no 256, 1 pair, which would widen them.
    // Ten codes make 90 bits, so 12 bytes with six zero bits at the end.
    for (int code : {97, 98, 257, 99, 256, 2, 100, 258, 257, 259})
        shrink.Put(static_cast<std::uint32_t>(code), 9);
    seeds.append(LegacySeed(0, 12, shrink.Out()));
    // Reduce, factor 1: empty follower sets, literals, a copy.
    TLsbBits reduce;
    // One 6-bit size for each of the 256 follower sets, 192 bytes in all. With a size of zero, the
    // characters that follow are plain 8-bit values.
    for (int i = 0; i < 256; ++i)
        reduce.Put(0, 6);
    for (char c : QByteArray("abc"))
        reduce.Put(static_cast<std::uint8_t>(c), 8);
    // 144 is the escape byte. With 3 and 2 after it, it copies 3 + 3 = 6 bytes from 2 + 1 = 3
    // back, and with 0 after it, it stands for itself. The output is "abc", "abcabc" and one byte
    // 144, which makes the 10 declared below.
    for (int v : {144, 3, 2, 144, 0})
        reduce.Put(static_cast<std::uint32_t>(v), 8);
    // The same bits serve the four factors: the length 3 fits in the low 4 bits, the fewest that a
    // factor leaves for it, so the copy reads alike in each.
    for (int factor = 1; factor <= 4; ++factor)
        seeds.append(LegacySeed(factor, 10, reduce.Out()));
    // Implode: a short stream of literal bits in each window and tree choice.
    TLsbBits explode;
    // Put keeps the low 8 bits of each product: i = 7 gives 259, stored as 3.
    for (int i = 0; i < 64; ++i)
        explode.Put(static_cast<std::uint32_t>(i * 37), 8);
    for (int method = 5; method < 8; ++method)
        seeds.append(LegacySeed(method, 32, explode.Out()));
    return seeds;
}

// ---------------------------------------------------------------- WAVE

// A RIFF WAVE file through the wave library's reader: its header, lists and
// every sample.
void RunRiffWave(const std::uint8_t* data, std::size_t size)
{
    const QString folder = FreshFolder("riff");
    const QString path = folder + QStringLiteral("in.wav");
    if (!WriteFile(path, Bytes(data, size)))
        return;
    Guarded([&] {
        PSndWaveIOInfo info = nullptr;
        // The return code and the pointer are tested separately, since info may be set even when
        // parsing fails; the release at the end looks only at the pointer.
        if (ParseWaveFile(info, path) == 0 && info) {
            if (ReopenWaveFile(info) == 0) {
                char buffer[4096];
                // At most 4096 reads of 4096 bytes, so 16 MiB, however long the header says the
                // data is. A result of zero or less ends the loop sooner.
                for (int i = 0; i < 4096; ++i)
                    if (ReadWaveData(info, buffer, sizeof(buffer)) <= 0)
                        break;
                // After reading forward, jumps to the middle of the data and reads once more, to
                // cover a read that follows a seek. With a Length of 2 or less the read goes on
                // from where the loop stopped.
                if (info->Length > 2)
                    SeekWaveData(info, info->Length / 2);
                ReadWaveData(info, buffer, sizeof(buffer));
                CloseWaveFile(info);
            }
            // Needs only the parsed header, so it runs even when the reopening failed.
            FormatDescription(info->Format());
            info->InfoList.FileBytes();
            info->DispList.FileBytes();
        }
        if (info)
            FreeWaveInfo(info);
    });
}

// Writes a PCM file through the wave library and returns its bytes. The return inside the lambda
// leaves only the lambda, so a failed CreateWaveInfo yields an empty array.
QByteArray WrittenWave(int bits, int channels, std::uint32_t rate, int frames)
{
    const QString folder = FreshFolder("riff-seeds");
    const QString path = folder + QStringLiteral("seed.wav");
    QByteArray bytes;
    Guarded([&] {
        const TWaveFormatEx format = PcmFormat(bits, channels, rate);
        PSndWaveIOInfo info = nullptr;
        if (CreateWaveInfo(info, &format) != 0 || !info)
            return;
        info->InfoList.SetText(0, "Lesson");
        if (CreateWaveFile(info, path) == 0) {
            // 120 frames of 16-bit stereo make 480 bytes. They are filled with a repeating ramp in
            // steps of 29 that wraps at 256, so byte 9 holds 261 - 256 = 5.
            QByteArray samples(frames * channels * bits / 8, '\0');
            for (qsizetype i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<char>((i * 29) & 0xFF);
            WriteWaveData(info, samples.constData(), samples.size());
            CloseWaveFile(info);
        }
        FreeWaveInfo(info);
        // Read only after CloseWaveFile, when the writer has finished with the file.
        bytes = ReadFile(path);
    });
    return bytes;
}

// The same header with another format tag, block align and bits.
QByteArray Retagged(QByteArray wave, std::uint16_t tag, std::uint16_t align, std::uint16_t bits)
{
    // Offsets count from the chunk's name: four bytes of name and four of size, then the tag at 8,
    // the block align at 20 and the bits at 22, which ends at 24. A wave without that much, such
    // as an empty one, comes back unchanged. Only these three fields change; the sample data stays
    // as it was.
    const qsizetype fmt = wave.indexOf("fmt ");
    if (fmt < 0 || wave.size() < fmt + 24)
        return wave;
    // Low byte first, as RIFF stores numbers: 256 becomes 00 01.
    auto put16 = [&](qsizetype at, std::uint16_t v) {
        wave[at] = static_cast<char>(v & 0xFF);
        wave[at + 1] = static_cast<char>(v >> 8);
    };
    put16(fmt + 8, tag);
    put16(fmt + 20, align);
    put16(fmt + 22, bits);
    return wave;
}

// Shared by the riff_wave and pipeline_wave entries, which both take a whole file with no mode in
// front.
QList<QByteArray> WaveSeeds()
{
    QList<QByteArray> seeds;
    seeds.append(WrittenWave(8, 1, 11025, 200));
    seeds.append(WrittenWave(16, 2, 22050, 120));
    // 505 frames of 16-bit mono are 1010 bytes. Under a block align of 256 that reads as three
    // full blocks and a partial one of 242 bytes, so the decoders also meet a short last block.
    const QByteArray base = WrittenWave(16, 1, 8000, 505);
    seeds.append(base);
    seeds.append(Retagged(base, 0x11, 256, 4));  // IMA ADPCM
    seeds.append(Retagged(base, 0x02, 256, 4));  // MS ADPCM
    seeds.append(Retagged(base, 0x03, 4, 32));   // IEEE float
    seeds.append(Retagged(base, 0x06, 1, 8));    // a-law
    return seeds;
}

// The audio pipeline's WAV input: the header scan, the decoders and a seek.
void RunPipelineWave(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = Bytes(data, size);
    // The buffer works directly on bytes, which must therefore stay alive and unchanged while the
    // input reads from it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Guarded([&] {
        TWaveIn input;
        input.SetStream(&buffer);
        input.Init();
        input.GetBitsPerSample();
        input.GetChannels();
        input.GetSampleRate();
        input.GetTotalSamples();
        std::int64_t total = 0;
        // Two limits keep a stream that never reports its end from running on: 4096 calls, and 64
        // MiB in total. Calls that return no more than the 4096 bytes asked for stop at 16 MiB, so
        // the second limit matters only for larger returns.
        for (int i = 0; i < 4096 && total < (std::int64_t(64) << 20); ++i) {
            std::uint8_t* out = nullptr;
            // Set again for each call, because GetData takes the wanted size in got and leaves the
            // delivered size there.
            std::uint32_t got = 4096;
            input.GetData(out, got);
            if (got == 0 || !out)
                break;
            total += got;
        }
        input.Flush();
    });
}

// ---------------------------------------------------------------- tags

void RunTags(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 3);
    QByteArray bytes = in.Body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Guarded([&] {
        std::unique_ptr<TAudioTags> tags;
        switch (in.Mode) {
        case 0: tags = std::make_unique<TId3v1Tags>(); break;
        case 1: tags = std::make_unique<TId3v2Tags>(); break;
        default: tags = std::make_unique<TAPEv2Tags>(); break;
        }
        // HasTag may move the position, hence the seek before reading.
        if (tags->HasTag(&buffer)) {
            buffer.seek(0);
            tags->ReadFromFile(&buffer);
            for (const QString& name : tags->Names())
                tags->AsString(name);
        }
        // Reads again from the start whether or not HasTag agreed. The reader thus also gets data
        // without a recognised tag and, when there was one, an object that is already filled.
        buffer.seek(0);
        tags->ReadFromFile(&buffer);
    });
}

QList<QByteArray> TagSeeds()
{
    QList<QByteArray> seeds;
    // The length is given because the last of the four bytes is zero; without it the array would
    // end before that byte.
    const QByteArray audio = QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(400, '\x55');
    for (int mode = 0; mode < 3; ++mode) {
        std::unique_ptr<TAudioTags> tags;
        switch (mode) {
        case 0: {
            auto v1 = std::make_unique<TId3v1Tags>();
            v1->SetTitle(QStringLiteral("Lesson one"));
            v1->SetArtist(QStringLiteral("Teacher"));
            v1->SetYear(2024);
            v1->SetTrack(3);
            tags = std::move(v1);
            break;
        }
        case 1: {
            auto v2 = std::make_unique<TId3v2Tags>();
            v2->SetValue(QStringLiteral("TIT2"), QStringLiteral("第一课"));
            v2->SetValue(QStringLiteral("TPE1"), QStringLiteral("Teacher"));
            v2->SetValue(QStringLiteral("COMM"), QStringLiteral("A comment"));
            tags = std::move(v2);
            break;
        }
        default: {
            auto ape = std::make_unique<TAPEv2Tags>();
            ape->SetTitle(QStringLiteral("Lesson one"));
            ape->SetArtist(QStringLiteral("谈季节"));
            ape->SetYear(QStringLiteral("2024"));
            tags = std::move(ape);
            break;
        }
        }
        QByteArray bytes = audio;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        Guarded([&] {
            // An ID3v2 tag belongs at the front of a file, ID3v1 and APE tags at its end, so the
            // position is set to match before writing.
            if (mode == 1)
                buffer.seek(0);
            else
                buffer.seek(buffer.size());
            tags->WriteToFile(&buffer);
        });
        buffer.close();
        seeds.append(WithMode(mode, bytes));
    }
    return seeds;
}

// ---------------------------------------------------------------- subtitles

// ".srt", ".plrc" and ".lrc" files as the players read them, next to a
// media file of the same base name.
void RunSubtitles(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 3);
    const QString folder = FreshFolder("subtitles");
    // Indexed by the mode, so the order has to match the numbers SubtitleSeeds uses.
    static const char* const Extensions[] = {".srt", ".plrc", ".lrc"};
    if (!WriteFile(folder + QStringLiteral("lesson") + QLatin1String(Extensions[in.Mode]), in.Body))
        return;
    Guarded([&] {
        int errorLine = 0;
        if (in.Mode == 0) {
            TVideoLrcItems items;
            // Takes the path of the media file, not of the subtitle. No lesson.mp4 is written
            // here; only its base name leads to lesson.srt.
            LoadSrtFile(items, folder + QStringLiteral("lesson.mp4"), &errorLine);
            SaveSrtFile(items, folder + QStringLiteral("out.srt"));
        } else {
            TAudioLrcItems items;
            LoadLrcFile(items, folder + QStringLiteral("lesson.mp3"), &errorLine);
            SavePlrcFile(items, folder + QStringLiteral("out.plrc"));
            // Only mode 1 has written a lesson.plrc to convert. The result gets another base name,
            // so it does not become a subtitle of lesson.mp3.
            if (in.Mode == 1)
                PlrcToLrc(folder + QStringLiteral("lesson.plrc"), folder + QStringLiteral("lesson2.lrc"));
        }
        QStringList lines;
        ReadSubtitleLines(folder + QStringLiteral("lesson") + QLatin1String(Extensions[in.Mode]), lines);
    });
}

QList<QByteArray> SubtitleSeeds()
{
    QList<QByteArray> seeds;
    const QString folder = FreshFolder("subtitle-seeds");
    TVideoLrcItems video;
    for (int i = 0; i < 3; ++i) {
        TVideoLrcItem item;
        // The template supplies the leading zero, so the seconds must stay one digit. The last
        // item, i = 2, runs from 06,250 to 08,100; a fourth would end at 11 and give the malformed
        // 00:00:011.
        item.StartTime = QStringLiteral("00:00:0%1,250").arg(i * 3);
        item.EndTime = QStringLiteral("00:00:0%1,100").arg(i * 3 + 2);
        item.English = QStringLiteral("Spring is warm, number %1.").arg(i);
        item.China = QStringLiteral("春天很暖和。");
        video.append(item);
    }
    if (SaveSrtFile(video, folder + QStringLiteral("v.srt")))
        seeds.append(WithMode(0, ReadFile(folder + QStringLiteral("v.srt"))));
    TAudioLrcItems audio;
    for (int i = 0; i < 3; ++i) {
        TAudioLrcItem item;
        item.StartTime = QStringLiteral("00:0%1.50").arg(i * 2);
        item.English = QStringLiteral("Summer is hot.");
        item.China = QStringLiteral("夏天很热。");
        audio.append(item);
    }
    if (SavePlrcFile(audio, folder + QStringLiteral("a.plrc"))) {
        seeds.append(WithMode(1, ReadFile(folder + QStringLiteral("a.plrc"))));
        // The .lrc seed is converted from the .plrc just saved, so it exists only if both steps
        // worked. The title and offset lines are put in front by hand, to reach the reader's
        // handling of such tags.
        if (PlrcToLrc(folder + QStringLiteral("a.plrc"), folder + QStringLiteral("a.lrc")))
            seeds.append(WithMode(2, QByteArray("[ti:Lesson]\r\n[offset:500]\r\n") + ReadFile(folder + QStringLiteral("a.lrc"))));
    }
    return seeds;
}

// ---------------------------------------------------------------- update list

void RunUpdateList(const std::uint8_t* data, std::size_t size)
{
    // The window reads UpdatePara's list when it is made: made once, without one.
    static TFrmUpdateMain* Window = nullptr;
    // The window is kept for the life of the process and handles each later input too. UpdatePara
    // must be reset before the constructor runs, as that is when it is read.
    if (!Window) {
        UpdatePara = TUpdatePara();
        Window = new TFrmUpdateMain();
    }
    QDir().mkpath(UpdateFolder());
    QDir().mkpath(UpdateBackupFolder());
    // The name must equal para.UpdateFile below, through which the window finds the list. The file
    // is overwritten for each input.
    if (!WriteFile(UpdateFolder() + QStringLiteral("fuzz.xml"), Bytes(data, size)))
        return;
    Guarded([&] {
        TUpdatePara para;
        para.Version = QStringLiteral("1.0");
        para.UpdateFile = QStringLiteral("fuzz.xml");
        Window->LoadUpdateFileList(para);
    });
}

QList<QByteArray> UpdateListSeeds()
{
    // One full list with a declared encoding and a Count that equals its File elements, and one
    // minimal list without declaration or files.
    return {
        QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<Root>\r\n"
                   "<Version Value=\"1.2\"/>\r\n<UpdateSign Value=\"1\"/>\r\n"
                   "<FileList Count=\"2\">\r\n"
                   "<File Name=\"pibozunexc\" Http=\"http://127.0.0.1/update/\" ReplaceDes=\"pibozunexc\"/>\r\n"
                   "<File Name=\"data.db\" Http=\"http://127.0.0.1/update/\" ReplaceDes=\"data/data.db\"/>\r\n"
                   "</FileList>\r\n</Root>\r\n"),
        QByteArray("<Root><Version Value=\"2\"/><UpdateSign Value=\"0\"/><FileList Count=\"0\"/></Root>"),
    };
}

// ---------------------------------------------------------------- ini

// An ini file through the ini class, and list, paragraph and text styles read
// from it as the rich-text styles store them.
void RunIni(const std::uint8_t* data, std::size_t size)
{
    const QString folder = FreshFolder("ini");
    const QString path = folder + QStringLiteral("in.ini");
    if (!WriteFile(path, Bytes(data, size)))
        return;
    Guarded([&] {
        TIniFile ini(path);
        // The file's lines as the ini class reads them (GBK).
        const QStringList lines = AnsiToString(Bytes(data, size)).split(u'\n');
        ini.SectionExists(QStringLiteral("Update"));
        ini.ReadString(QStringLiteral("Update"), QStringLiteral("Version"), QString());
        ini.ReadInteger(QStringLiteral("Update"), QStringLiteral("Sign"), 0);
        // Every section and key the file names.
        QString section;
        // Looks at the first 200 lines only, which bounds the number of lookups for a large input.
        for (const QString& line : lines.mid(0, 200)) {
            // Trimming also removes the carriage return that splitting on the line feed leaves
            // behind.
            const QString t = line.trimmed();
            if (t.startsWith(u'[') && t.endsWith(u']')) {
                section = t.mid(1, t.size() - 2);
                ini.SectionExists(section);
            } else if (const qsizetype eq = t.indexOf(u'='); eq > 0) {
                ini.ReadString(section, t.left(eq), QString());
                ini.ValueExists(section, t.left(eq));
            }
        }
        // The writes come after the lookups, so those see the input as it was given. Count goes
        // into the last section the file named, or into New if there was none.
        ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("2.0"));
        ini.WriteInteger(section.isEmpty() ? QStringLiteral("New") : section, QStringLiteral("Count"), 7);
    });
    // Reads the same path after the two writes above, not the untouched input.
    RunIniStyles(path);
}

QList<QByteArray> IniSeeds()
{
    QList<QByteArray> seeds;
    const QString folder = FreshFolder("ini-seeds");
    const QString path = folder + QStringLiteral("Update.ini");
    WriteFile(path, QByteArray("; Update\r\n"));
    Guarded([&] {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("1.0"));
        ini.WriteString(QStringLiteral("Update"), QStringLiteral("Http"), QStringLiteral("http://127.0.0.1/"));
        ini.WriteInteger(QStringLiteral("Update"), QStringLiteral("Sign"), 1);
        ini.WriteString(QStringLiteral("用户"), QStringLiteral("名字"), QStringLiteral("学生"));
    });
    seeds.append(ReadFile(path));
    const QString styles = folder + QStringLiteral("styles.ini");
    // Starts from an empty file, so the second seed holds styles only and none of the keys above.
    WriteFile(styles, QByteArray());
    WriteIniStyles(styles);
    seeds.append(ReadFile(styles));
    return seeds;
}

// ---------------------------------------------------------------- packages

// A courseware package opened as the players open it: a video package is
// split, an audio package unzipped and split (its media made playable).
void RunPackage(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 3);
    const QString folder = FreshFolder("package");
    // temp/ holds what an earlier opening unpacked: gone, so each input is read.
    QDir(ProgramFolder() + QStringLiteral("temp")).removeRecursively();
    QDir().mkpath(ProgramFolder() + QStringLiteral("temp"));
    QDir().mkpath(folder);
    // Mode 1 is an audio package; modes 0 and 2 both use the video extension, 0 to be opened and 2
    // to be split directly.
    const QString pack = folder + (in.Mode == 1 ? QStringLiteral("lesson.pibo") : QStringLiteral("lesson.vpibo"));
    if (!WriteFile(pack, in.Body))
        return;
    Guarded([&] {
        if (in.Mode == 2) {
            QString media = folder + QStringLiteral("split");
            SplitPackFile(pack, folder + QStringLiteral("split.srt"), media);
            QString ext;
            // An EPackError from reading the extension ends here. One thrown by SplitPackFile is
            // not caught by this block and goes on to Guarded.
            try {
                ReadPackMediaExt(pack, ext);
            } catch (const EPackError&) {
            }
            return;
        }
        QString play;
        OpenPackage(pack, play);
    });
}

QList<QByteArray> PackageSeeds()
{
    QList<QByteArray> seeds;
    const QString folder = FreshFolder("package-seeds");
    const QString srt = folder + QStringLiteral("LESSON.srt");
    WriteFile(srt, QByteArray("1\r\n00:00:00,000 --> 00:00:01,000\r\nHello.\r\n\xC4\xE3\xBA\xC3\r\n\r\n"));
    const QString plrc = folder + QStringLiteral("LESSON.plrc");
    WriteFile(plrc, QByteArray("00:00.00\r\nHello.\r\n\xC4\xE3\xBA\xC3\r\n"));
    const QString mp4 = folder + QStringLiteral("LESSON.MP4");
    // The literal is in two pieces because the f of ftyp is a hex digit and would be taken into
    // the \x18 escape. The length of 12 is needed since the text begins with zero bytes.
    WriteFile(mp4, QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) + QByteArray(64, '\0'));
    const QString wav = folder + QStringLiteral("LESSON.WAV");
    WriteFile(wav, WrittenWave(16, 1, 8000, 400));
    const QString video = folder + QStringLiteral("video.vpibo");
    // The same package serves two modes: 0 opens it, 2 splits it.
    if (JoinPackFile(srt, mp4, video)) {
        seeds.append(WithMode(0, ReadFile(video)));
        seeds.append(WithMode(2, ReadFile(video)));
    }
    const QString audio = folder + QStringLiteral("audio.pibo");
    // Joined first and then zipped in place, the reverse of what opening an audio package does. No
    // seed is added unless both steps succeed.
    if (JoinPackFile(plrc, wav, audio) && ZipInPlace(audio))
        seeds.append(WithMode(1, ReadFile(audio)));
    return seeds;
}

}  // namespace

// ---------------------------------------------------------------- the table

const QList<TFuzzEntry>& FuzzEntries()
{
    // Built on the first call and kept from then on, so the pointers FindFuzzEntry hands out stay
    // valid. Names must be unique, as the search stops at the first match.
    static const QList<TFuzzEntry> Entries = {
        {"zip", RunZip, ZipSeeds},
        {"zip_legacy", RunZipLegacy, ZipLegacySeeds},
        {"riff_wave", RunRiffWave, WaveSeeds},
        {"pipeline_wave", RunPipelineWave, WaveSeeds},
        {"audio_tags", RunTags, TagSeeds},
        {"subtitles", RunSubtitles, SubtitleSeeds},
        {"update_list", RunUpdateList, UpdateListSeeds},
        {"ini", RunIni, IniSeeds},
        {"package", RunPackage, PackageSeeds},
        {"rdf", RunRdf, RdfSeeds},
        {"rdf_styles", RunRdfStyles, RdfStyleSeeds},
        {"markup", RunMarkup, MarkupSeeds},
        {"code_pages", RunCodePages, CodePageSeeds},
        {"rtf", RunRtf, RtfSeeds},
        {"rich_text_editing", RunEditingScript, EditingScriptSeeds},
        {"text_file", RunTextFile, TextFileSeeds},
        {"text_file_edit", RunTextFileEdit, TextFileEditSeeds},
        {"spell_lists", RunSpellLists, SpellListSeeds},
    };
    return Entries;
}

// Compares whole names, case included, and returns null if none fits. The name itself must not be
// null.
const TFuzzEntry* FindFuzzEntry(const char* name)
{
    for (const TFuzzEntry& entry : FuzzEntries())
        if (std::strcmp(entry.Name, name) == 0)
            return &entry;
    return nullptr;
}

// The name must be in the table, because the lookup result is used directly. The runner gets a
// view of input's bytes, valid for this call only, and its size may be zero.
void RunFuzzEntry(const char* name, const QByteArray& input)
{
    FindFuzzEntry(name)->Run(reinterpret_cast<const std::uint8_t*>(input.constData()),
                             static_cast<std::size_t>(input.size()));
}
