/*
 * Holds a text as lines packed into byte chunks, and converts it from and to the bytes of a file.
 * Loading detects the encoding, decodes everything into one string and cuts that into records
 * through SplitInto; saving encodes the lines again and decodes the result to check that nothing
 * changed. Records, ranges and objects share one index, so the vectors have to grow, shrink and
 * swap together. The longest line is remembered by index and has to follow the same moves. The
 * writer at the end buffers output and replaces the target file on Commit.
 */
#include "TextEditLines.h"

#include "AnsiText.h"
#include "WholeFile.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Everything up to U+0020 counts as blank, tabs and control characters included, and so does an
// empty line. A no-break space (U+00A0) does not.
bool IsBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

// Lines are written into chunks of this size; a longer line gets a chunk of
// its own.
constexpr std::uint32_t ChunkSize = 64 * 1024;

// How a line is held, its size in bytes and in cells, and whether it has tabs.
struct TLineShape {
    TTextLineCoding Coding = lcLatin1;
    qsizetype Bytes = 0;
    qsizetype Cells = 0;
    bool HasTabs = false;
};

// Walks the line once to choose its coding and find the exact byte count that Store reserves.
// Units all below 0x100 give Latin-1, and a wider one gives UTF-8 unless a surrogate lacks its
// partner. "aé" takes 2 bytes in Latin-1 and 3 cells; "€é" takes 3 + 2 = 5 bytes in UTF-8 and 4
// cells.
TLineShape ShapeOf(QStringView s)
{
    TLineShape shape;
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    qsizetype utf8 = 0;
    bool wide = false;
    bool lone = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            ++utf8;
            ++shape.Cells;
            shape.HasTabs |= c == u'\t';
            continue;
        }
        // Every character outside ASCII counts as two cells. A surrogate pair is consumed in one
        // turn of the loop, so it adds two and not four.
        shape.Cells += 2;
        if (c < 0x100) {
            utf8 += 2;
            continue;
        }
        wide = true;
        if (c < 0x800) {
            utf8 += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            utf8 += 4;
            ++i;
        } else {
            utf8 += 3;
            lone |= QChar::isSurrogate(c);
        }
    }
    if (!wide) {
        shape.Coding = lcLatin1;
        shape.Bytes = n;
    } else if (lone) {
        // UTF-8 cannot express a lone surrogate, so one of them moves the whole line to UTF-16,
        // where each unit is kept as it is.
        shape.Coding = lcUtf16;
        shape.Bytes = n * 2;
    } else {
        shape.Coding = lcUtf8;
        shape.Bytes = utf8;
    }
    return shape;
}

// Writes exactly as many bytes as ShapeOf counted for the same text, so out needs that much room
// and coding has to be the one ShapeOf chose.
void Encode(QStringView s, TTextLineCoding coding, char* out)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    switch (coding) {
    case lcLatin1:
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(p[i]);
        return;
    // The units keep the machine's byte order, and Decode copies them back the same way. This is a
    // form for memory, apart from the UTF-16 written to files.
    case lcUtf16: std::memcpy(out, p, static_cast<size_t>(n) * 2); return;
    case lcUtf8: break;
    }
    // The usual UTF-8 split into six-bit groups: U+1F600, held as D83D DE00, becomes F0 9F 98 80.
    auto* o = reinterpret_cast<unsigned char*>(out);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c)) {
            // Pairs only: a line with a lone surrogate is held as UTF-16.
            c = QChar::surrogateToUcs4(p[i], p[i + 1]);
            ++i;
            *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
}

// The length of the line that starts at i, and where the next one starts
// (n when none follows).
qsizetype LineEnd(const char16_t* p, qsizetype i, qsizetype n)
{
    // The result is an index into p: that of the first CR or LF at or after i, or n when the text
    // ends first.
    while (i < n && p[i] != u'\r' && p[i] != u'\n')
        ++i;
    return i;
}

// Steps over one break, with CR LF taken as a single one, and returns i unchanged if none is
// there. The flags are set but not cleared, so they add up over the calls for a whole text; null
// leaves them out.
qsizetype SkipBreak(const char16_t* p, qsizetype i, qsizetype n, bool* sawCR, bool* sawLF)
{
    if (i < n && p[i] == u'\r') {
        ++i;
        if (sawCR)
            *sawCR = true;
        if (i < n && p[i] == u'\n') {
            ++i;
            if (sawLF)
                *sawLF = true;
        }
    } else if (i < n && p[i] == u'\n') {
        ++i;
        if (sawLF)
            *sawLF = true;
    }
    return i;
}

// ---- the file form. Every byte that is no character of the encoding is
// held as U+F700 + byte (see AnsiText.h), and a character in that range is
// taken apart into such bytes, so that decoding and encoding give back the
// bytes of any file.

QChar EscapedByte(unsigned char b) { return QChar(static_cast<char16_t>(AnsiByteEscapeFirst + b)); }

// Decodes valid sequences and turns any other byte into an escape. After a bad byte it moves on by
// one, so a valid sequence right behind it is still found.
QString Utf8KeepingBytes(const unsigned char* p, qsizetype n)
{
    QString out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, and four bytes
    // yield two.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(p, i, n);
        bool valid = length > 1;
        char32_t c = 0;
        if (valid) {
            // The shift strips the length bits from the lead byte. For E2 82 AC the length is 3,
            // the mask 0x0F leaves 2, and the loop makes 0x82 and then 0x20AC.
            c = b & (0xFF >> (length + 1));
            for (int k = 1; k < length; ++k)
                c = (c << 6) | (p[i + k] & 0x3F);
            // A real character in the escape range counts as invalid. EF 9E 80 is U+F780; kept
            // whole, it would be saved as the single byte 80, so its bytes are escaped instead.
            valid = !(c >= AnsiByteEscapeFirst && c <= AnsiByteEscapeLast);
        }
        if (!valid) {
            out.append(EscapedByte(b));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
        i += length;
    }
    return out;
}

void AppendUtf8KeepingBytes(QByteArray& out, QStringView s)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (IsAnsiByteEscape(static_cast<char16_t>(c))) {
            // An escape gives back its one byte, U+F7E9 writing E9. This test has to precede the
            // three-byte case, which would otherwise take it.
            out.append(static_cast<char>(c - AnsiByteEscapeFirst));
        } else if (c < 0x800) {
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (QChar::isSurrogate(c)) {
            if (!(QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))) {
                out.append('?');  // a lone half of a pair has no UTF-8 form
                continue;
            }
            c = QChar::surrogateToUcs4(p[i], p[i + 1]);
            ++i;
            out.append(static_cast<char>(0xF0 | (c >> 18)));
            out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// UTF-16 keeps every unit, lone halves of pairs too; only a unit in the
// escape range is held as its two bytes. An odd last byte is no part of the
// text: it goes to trailingByte (-1 for none).
QString Utf16KeepingBytes(const unsigned char* p, qsizetype n, bool bigEndian, int& trailingByte)
{
    // Works on whole units from the start of p, so the caller has to remove the byte-order mark
    // first.
    QString out;
    out.reserve(n / 2 + 1);
    qsizetype i = 0;
    for (; i + 1 < n; i += 2) {
        const char16_t u = bigEndian ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                                     : static_cast<char16_t>(p[i] | (p[i + 1] << 8));
        // In little-endian order the bytes 80 F7 form U+F780, which lies in the escape range. They
        // are held as U+F780 and U+F7F7, in file order.
        if (IsAnsiByteEscape(u)) {
            out.append(EscapedByte(p[i]));
            out.append(EscapedByte(p[i + 1]));
        } else {
            out.append(QChar(u));
        }
    }
    trailingByte = i < n ? p[i] : -1;
    return out;
}

// Undoes Utf16KeepingBytes: two neighbouring escapes may stand for one unit of the file, while
// everything else is a unit by itself.
void AppendUtf16KeepingBytes(QByteArray& out, QStringView s, bool bigEndian)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        // Held bytes go out in pairs that read back as the same two bytes.
        // Any other is written as its own unit: a byte on its own would put
        // every later unit of the file off by one.
        if (IsAnsiByteEscape(u) && i + 1 < n && IsAnsiByteEscape(s[i + 1].unicode())) {
            const auto first = static_cast<unsigned char>(u - AnsiByteEscapeFirst);
            const auto second = static_cast<unsigned char>(s[i + 1].unicode() - AnsiByteEscapeFirst);
            const char16_t unit = bigEndian ? static_cast<char16_t>((first << 8) | second)
                                            : static_cast<char16_t>(first | (second << 8));
            // The two bytes go out raw only if reading would split them again. Little-endian 80 F7
            // passes; escapes of 41 and 42 would read back as the character U+4241, so the first
            // of them is written as a unit of its own.
            if (IsAnsiByteEscape(unit)) {
                out.append(static_cast<char>(first));
                out.append(static_cast<char>(second));
                ++i;
                continue;
            }
        }
        if (bigEndian) {
            out.append(static_cast<char>(u >> 8));
            out.append(static_cast<char>(u & 0xFF));
        } else {
            out.append(static_cast<char>(u & 0xFF));
            out.append(static_cast<char>(u >> 8));
        }
    }
}

// Code page 936 has the euro sign at the byte 0x80, where GB18030 has none
// (it writes the sign as A2 E3, which 936 leaves without a character): files
// without a mark keep 936's form. 0x80 reads as "€" and "€" writes as 0x80;
// A2 E3 is kept as its two bytes, so that every file saves back unchanged.
constexpr char16_t Euro = 0x20AC;
constexpr unsigned char EuroByte = 0x80;

QString AnsiFileText(const QByteArray& bytes)
{
    QString text = AnsiToStringKeepingBytes(bytes);
    const QChar escapedEuro = EscapedByte(EuroByte);
    // Text with neither form needs no change, which spares the second string.
    if (!text.contains(escapedEuro) && !text.contains(QChar(Euro)))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    // Both exchanges happen in one pass. Done one after the other, a euro just made from 0x80
    // would be taken for the A2 E3 form and split into bytes.
    for (const QChar c : std::as_const(text)) {
        if (c == escapedEuro) {
            out.append(QChar(Euro));
        } else if (c == QChar(Euro)) {
            out.append(EscapedByte(0xA2));
            out.append(EscapedByte(0xE3));
        } else {
            out.append(c);
        }
    }
    return out;
}

void AppendAnsiFileText(QByteArray& out, QStringView s)
{
    // Start of the run not yet written. Runs between euro signs go to the codec as a whole, and
    // the rest follows after the loop.
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QChar(Euro))
            continue;
        AppendAnsiKeepingBytes(out, s.mid(from, i - from));
        out.append(static_cast<char>(EuroByte));
        from = i + 1;
    }
    AppendAnsiKeepingBytes(out, s.mid(from));
}

// The text of a file's bytes, and the encoding they are in. Bytes whose
// encoding cannot be told are held as ANSI: every byte comes back on saving.
QString DecodeFileBytes(const QByteArray& bytes, TTextFileEncoding& encoding, int& utf16TrailingByte)
{
    // Set before anything else, so that the encodings without 16-bit units report no odd byte.
    utf16TrailingByte = -1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    encoding = DetectTextFileEncoding(bytes);
    // The caller gets the encoding really used for decoding, so LoadFromBytes does not store
    // Undecided.
    if (encoding == TTextFileEncoding::Undecided)
        encoding = TTextFileEncoding::Ansi;
    // The mark is no part of the text. It is recovered from the encoding when BytesIn writes the
    // file.
    const qsizetype skip = TextFileMark(encoding).size();
    switch (encoding) {
    case TTextFileEncoding::Utf8:
    case TTextFileEncoding::Utf8WithMark: return Utf8KeepingBytes(p + skip, n - skip);
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16LENoMark: return Utf16KeepingBytes(p + skip, n - skip, false, utf16TrailingByte);
    case TTextFileEncoding::Utf16BE:
    case TTextFileEncoding::Utf16BENoMark: return Utf16KeepingBytes(p + skip, n - skip, true, utf16TrailingByte);
    case TTextFileEncoding::Windows1252: return Windows1252ToStringKeepingBytes(bytes);
    case TTextFileEncoding::Big5: return Big5ToStringKeepingBytes(bytes);
    case TTextFileEncoding::Ansi:
    case TTextFileEncoding::Undecided: break;
    }
    return AnsiFileText(bytes);
}

// The counterpart of the switch in DecodeFileBytes. An encoding added to one needs its case in the
// other, or the comparison in SaveToBytes fails. It appends and writes no mark, so it can be
// called line by line.
void AppendEncoded(QByteArray& out, QStringView s, TTextFileEncoding encoding)
{
    switch (encoding) {
    case TTextFileEncoding::Utf8:
    case TTextFileEncoding::Utf8WithMark: AppendUtf8KeepingBytes(out, s); return;
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16LENoMark: AppendUtf16KeepingBytes(out, s, false); return;
    case TTextFileEncoding::Utf16BE:
    case TTextFileEncoding::Utf16BENoMark: AppendUtf16KeepingBytes(out, s, true); return;
    case TTextFileEncoding::Windows1252: AppendWindows1252KeepingBytes(out, s); return;
    case TTextFileEncoding::Big5: AppendBig5KeepingBytes(out, s); return;
    case TTextFileEncoding::Ansi:
    case TTextFileEncoding::Undecided: break;
    }
    AppendAnsiFileText(out, s);
}

}  // namespace

// The expander belongs to one tab width; SetTabWidth replaces both together.
TTextEditStringList::TTextEditStringList() : FExpander(ChooseTabExpander(8)) {}

TTextEditStringList::~TTextEditStringList()
{
    OnChange = nullptr;
    OnChanging = nullptr;
    FList.clear();
    FCapacity = 0;
}

void TTextEditStringList::IndexError(int index)
{
    throw ETextEditStringList(QStringLiteral("Invalid stringlist index %1").arg(index));
}

// Calls nest, and just the outermost pair notifies. OnChanging runs while the count is still 0, so
// an edit made from that handler would start it again.
void TTextEditStringList::BeginUpdate()
{
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

// A surplus call is ignored, which keeps the count from going negative. The count is lowered
// before OnChange runs, so an edit made there opens an update of its own.
void TTextEditStringList::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;
    --FUpdateCount;
    if (FUpdateCount == 0)
        SetUpdateState(false);
}

void TTextEditStringList::SetUpdateState(bool updating)
{
    if (updating) {
        if (OnChanging)
            OnChanging(this);
    } else if (OnChange) {
        OnChange(this);
    }
}

// ---------------------------------------------------------------- storage

QString TTextEditStringList::Decode(const TTextEditStringRec& rec) const
{
    // An empty line owns no bytes, so its Chunk and Offset mean nothing and must not be followed.
    if (rec.Size == 0)
        return {};
    const char* bytes = FChunks[rec.Chunk].Data.get() + rec.Offset;
    switch (rec.Coding) {
    case lcLatin1: return QString::fromLatin1(bytes, rec.Size);
    case lcUtf8: {
        // A U+FEFF that starts the line is a character of it, not a mark.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(bytes, rec.Size));
    }
    case lcUtf16: {
        QString s(rec.Size / 2, Qt::Uninitialized);
        std::memcpy(s.data(), bytes, rec.Size);
        return s;
    }
    }
    return {};
}

// Hands out size bytes at the end of the append chunk and counts them as live at once; the caller
// has to fill them. The returned address survives growth of FChunks, because each chunk's data is
// a separate allocation.
char* TTextEditStringList::Reserve(std::uint32_t size, std::uint32_t& chunk, std::uint32_t& offset)
{
    // With 65,000 of 65,536 bytes used, 536 are left: a line of 500 still fits, while one of 600
    // starts a new chunk. The flag is needed because 0 is a valid chunk index.
    if (!FHasAppendChunk || FChunks[FAppendChunk].Capacity - FChunks[FAppendChunk].Used < size) {
        // The chunk that had no room is left to its lines; it goes when the
        // last of them does.
        if (FHasAppendChunk && FChunks[FAppendChunk].Live == 0) {
            FChunks[FAppendChunk].Data.reset();
            FFreeChunks.push_back(FAppendChunk);
        }
        TChunk fresh;
        fresh.Capacity = std::max(ChunkSize, size);
        fresh.Data.reset(new char[fresh.Capacity]);
        // Freed slots are used again, so the indices held by other records stay valid; removing an
        // entry from FChunks would shift them.
        if (!FFreeChunks.empty()) {
            FAppendChunk = FFreeChunks.back();
            FFreeChunks.pop_back();
            FChunks[FAppendChunk] = std::move(fresh);
        } else {
            FAppendChunk = static_cast<std::uint32_t>(FChunks.size());
            FChunks.push_back(std::move(fresh));
        }
        FHasAppendChunk = true;
    }
    TChunk& c = FChunks[FAppendChunk];
    chunk = FAppendChunk;
    offset = c.Used;
    c.Used += size;
    c.Live += size;
    FLiveBytes += size;
    return c.Data.get() + offset;
}

// Gives up a line's bytes without moving any others. Setting Size to 0 at the end makes a second
// call harmless and marks the record as empty.
void TTextEditStringList::Release(TTextEditStringRec& rec)
{
    if (rec.Size == 0)
        return;
    TChunk& c = FChunks[rec.Chunk];
    c.Live -= rec.Size;
    FLiveBytes -= rec.Size;
    // The append chunk stays even when no line in it is live, because Reserve goes on filling it.
    if (c.Live == 0 && !(FHasAppendChunk && rec.Chunk == FAppendChunk)) {
        // The chunk's earlier dead bytes leave the garbage count with it. If 100 bytes were used
        // and this last line has 10, the other 90 had been counted before and are taken off; the
        // 10 never were.
        FGarbageBytes -= c.Used - rec.Size;
        c = TChunk();
        FFreeChunks.push_back(rec.Chunk);
    } else {
        FGarbageBytes += rec.Size;
    }
    rec.Size = 0;
}

// The bytes are released before the records go, since chunk and offset are known only from them.
// The caller checks the range and then adjusts the longest line.
void TTextEditStringList::EraseRecords(int index, int count)
{
    for (int i = index; i < index + count; ++i)
        Release(FList[static_cast<size_t>(i)]);
    FList.erase(FList.begin() + index, FList.begin() + index + count);
    if (!FRanges.empty())
        FRanges.erase(FRanges.begin() + index, FRanges.begin() + index + count);
    if (!FObjects.empty())
        FObjects.erase(FObjects.begin() + index, FObjects.begin() + index + count);
}

// Replaces a line's text and measures it, leaving State to the caller. The record has to be in
// FList already, because Compact walks that list. Packing needs more than 1 MiB of garbage and
// more than half the live bytes: 1.5 MiB is enough with 2 MiB live, but not with 4 MiB.
void TTextEditStringList::Store(TTextEditStringRec& rec, QStringView s)
{
    Release(rec);
    const TLineShape shape = ShapeOf(s);
    if (shape.Bytes > std::numeric_limits<std::int32_t>::max())
        throw ETextEditListError(QStringLiteral("Line too long"));
    rec.Coding = shape.Coding;
    rec.Size = static_cast<std::uint32_t>(shape.Bytes);
    if (shape.HasTabs) {
        // The width of a tab depends on its column and on the tab setting, so the length is left
        // open until ExpandLine is asked for it. Without tabs the cell count is already final.
        rec.Flags = lfLengthUnknown;
        rec.ExpandedLength = -1;
    } else {
        rec.Flags = lfNoTabs;
        rec.ExpandedLength = static_cast<std::int32_t>(shape.Cells);
    }
    if (rec.Size > 0)
        Encode(s, rec.Coding, Reserve(rec.Size, rec.Chunk, rec.Offset));
    // Replaced lines leave garbage behind; once it outweighs half the text the
    // lines are packed anew, so the work stays in proportion to the edits.
    if (FGarbageBytes > ChunkSize * 16 && FGarbageBytes > FLiveBytes / 2)
        Compact();
}

// Copies the live lines into new chunks in list order and drops the gaps. Chunk and offset change
// for the records, while their coding, flags and size stay, so nothing is decoded.
void TTextEditStringList::Compact()
{
    std::vector<TChunk> old;
    // The old chunks have to be out of FChunks first, so that Reserve builds the new set from
    // nothing and counts the live bytes afresh.
    old.swap(FChunks);
    FFreeChunks.clear();
    FHasAppendChunk = false;
    FLiveBytes = 0;
    FGarbageBytes = 0;
    for (TTextEditStringRec& rec : FList) {
        if (rec.Size == 0)
            continue;
        TChunk& from = old[rec.Chunk];
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
        std::memcpy(Reserve(rec.Size, chunk, offset), from.Data.get() + rec.Offset, rec.Size);
        // A chunk is freed as soon as its last line has moved.
        from.Live -= rec.Size;
        if (from.Live == 0)
            from = TChunk();
        rec.Chunk = chunk;
        rec.Offset = offset;
    }
}

// Opens the same gap in every parallel vector. FRanges and FObjects are either empty, standing for
// -1 and null throughout, or exactly as long as FList; indexing relies on that.
void TTextEditStringList::OpenRecords(int index, int count)
{
    FList.insert(FList.begin() + index, static_cast<size_t>(count), TTextEditStringRec());
    if (!FRanges.empty())
        FRanges.insert(FRanges.begin() + index, static_cast<size_t>(count), -1);
    if (!FObjects.empty())
        FObjects.insert(FObjects.begin() + index, static_cast<size_t>(count), nullptr);
}

// Opens empty records for the caller to fill and leaves the update open, so EndInsert has to
// follow with the same arguments. The handler runs before the list changes and still sees the old
// lines.
void TTextEditStringList::BeginInsert(int index, int count)
{
    BeginUpdate();
    if (OnBeforeLinesInserted)
        OnBeforeLinesInserted(this, index, count);
    if (Count() + count > FCapacity)
        SetCapacity(Count() + count);
    OpenRecords(index, count);
}

// Called once the records are filled: the longest line is settled first, so that a handler asking
// for it gets the new answer.
void TTextEditStringList::EndInsert(int index, int count)
{
    LongestAfterInsert(index, count);
    if (OnLinesInserted)
        OnLinesInserted(this, index, count);
    EndUpdate();
}

// ---------------------------------------------------------------- the list

QString TTextEditStringList::Get(int index) const
{
    // Reading outside the list gives an empty string, while the methods that change a line raise
    // IndexError.
    if (index < 0 || index >= Count())
        return {};
    return Decode(FList[static_cast<size_t>(index)]);
}

void* TTextEditStringList::GetObject(int index) const
{
    if (index < 0 || index >= Count() || FObjects.empty())
        return nullptr;
    return FObjects[static_cast<size_t>(index)];
}

// Adds 16 up to a capacity of 64 and a quarter after that: 0, 16, 32, 48, 64, 80, 100. The growing
// step keeps repeated single inserts cheap.
void TTextEditStringList::Grow()
{
    const int delta = FCapacity > 64 ? FCapacity / 4 : 16;
    SetCapacity(FCapacity + delta);
}

void TTextEditStringList::SetCapacity(int value)
{
    // FCapacity must not fall below the count, since InsertItem grows the list when the two are
    // equal.
    if (value < Count())
        throw ETextEditListError(QStringLiteral("Stringlist capacity cannot be smaller than count"));
    FCapacity = value;
    FList.reserve(static_cast<size_t>(value));
}

// The shared core of Add and Insert. The callers check the index, send the notifications and hold
// the update open.
void TTextEditStringList::InsertItem(int index, const QString& s)
{
    if (Count() == FCapacity)
        Grow();
    OpenRecords(index, 1);
    Store(FList[static_cast<size_t>(index)], s);
    LongestAfterInsert(index, 1);
}

// The longest-line cache follows each change instead of being rebuilt by a
// scan of the whole text.
void TTextEditStringList::LongestAfterInsert(int index, int count)
{
    // No longest line is known, so there is nothing to keep up; LongestLineLength scans when it is
    // next asked.
    if (FIndexOfLongestLine < 0)
        return;
    // The remembered line moved down with the others: with the longest at 5, two lines inserted at
    // 3 make it 7.
    if (FIndexOfLongestLine >= index)
        FIndexOfLongestLine += count;
    int longest = FList[static_cast<size_t>(FIndexOfLongestLine)].ExpandedLength;
    for (int i = index; i < index + count; ++i) {
        // An empty line cannot be the longest, so it is not expanded.
        if (FList[static_cast<size_t>(i)].Size == 0)
            continue;
        const int length = ExpandedLineLength(i);
        if (length > longest) {
            longest = length;
            FIndexOfLongestLine = i;
        }
    }
}

void TTextEditStringList::LongestAfterDelete(int index, int count)
{
    if (FIndexOfLongestLine >= index + count)
        FIndexOfLongestLine -= count;
    else if (FIndexOfLongestLine >= index)
        FIndexOfLongestLine = -1;
}

int TTextEditStringList::Add(const QString& s)
{
    BeginUpdate();
    const int index = Count();
    if (OnBeforeLinesInserted)
        OnBeforeLinesInserted(this, index, 1);
    InsertItem(index, s);
    if (OnLinesInserted)
        OnLinesInserted(this, index, 1);
    EndUpdate();
    return index;
}

void TTextEditStringList::Insert(int index, const QString& s)
{
    if (index < 0 || index > Count())
        IndexError(index);
    BeginUpdate();
    if (OnBeforeLinesInserted)
        OnBeforeLinesInserted(this, index, 1);
    InsertItem(index, s);
    if (OnLinesInserted)
        OnLinesInserted(this, index, 1);
    EndUpdate();
}

void TTextEditStringList::InsertEmptyLines(int index, int count)
{
    if (index < 0 || index > Count())
        IndexError(index);
    if (count <= 0)
        return;
    // A new record is an empty line already, so nothing has to be stored between the two calls.
    BeginInsert(index, count);
    EndInsert(index, count);
}

void TTextEditStringList::InsertStrings(int index, const QStringList& lines)
{
    if (index < 0 || index > Count())
        IndexError(index);
    if (lines.isEmpty())
        return;
    const int count = static_cast<int>(lines.size());
    BeginInsert(index, count);
    for (int i = 0; i < count; ++i)
        Store(FList[static_cast<size_t>(index + i)], lines[i]);
    EndInsert(index, count);
}

// Cuts text at its breaks and stores the pieces as new lines from index on, each marked with
// state. The tail is joined to the last piece without being searched for breaks. Returns the
// number of lines added.
int TTextEditStringList::SplitInto(int index, QStringView text, QStringView tail, TTextLineState state,
                                   bool finalBreakOpensLine, bool* sawCR, bool* sawLF)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // The lines are counted first, so that the records open in one move.
    qsizetype count = 1;
    for (qsizetype i = 0; i < n; ++i) {
        // A CR followed by LF is passed over, so the pair counts once, at the LF. "a\r\nb\rc\n"
        // has three breaks and gives four lines, or three if the final break opens none.
        if (p[i] == u'\n' || (p[i] == u'\r' && !(i + 1 < n && p[i + 1] == u'\n')))
            ++count;
    }
    const bool endsWithBreak = n > 0 && (p[n - 1] == u'\r' || p[n - 1] == u'\n');
    if (endsWithBreak && !finalBreakOpensLine)
        --count;
    // Checked in qsizetype before the narrowing to int below, and before any record is opened.
    if (Count() + count > std::numeric_limits<int>::max() / 2)
        throw ETextEditListError(QStringLiteral("Too many lines"));
    if (count == 0)
        return 0;
    const int added = static_cast<int>(count);
    BeginInsert(index, added);
    qsizetype i = 0;
    QString last;
    for (int k = 0; k < added; ++k) {
        TTextEditStringRec& rec = FList[static_cast<size_t>(index + k)];
        const qsizetype end = LineEnd(p, i, n);
        // Joining the tail here stores the last line once, instead of storing it and then
        // replacing it.
        if (k + 1 == added && !tail.isEmpty()) {
            last.reserve(end - i + tail.size());
            last.append(text.mid(i, end - i)).append(tail);
            Store(rec, last);
        } else {
            Store(rec, text.mid(i, end - i));
        }
        rec.State = state;
        i = SkipBreak(p, end, n, sawCR, sawLF);
    }
    EndInsert(index, added);
    return added;
}

int TTextEditStringList::InsertText(int index, QStringView text, QStringView tail)
{
    if (index < 0 || index > Count())
        IndexError(index);
    // Empty text still adds one line, holding the tail. A final break opens another line, so "a\n"
    // with the tail "b" gives "a" and "b".
    return SplitInto(index, text, tail, lsChanged, true, nullptr, nullptr);
}

void TTextEditStringList::AddStrings(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    BeginUpdate();
    const int oldCount = Count();
    const int needed = oldCount + static_cast<int>(lines.size());
    // Rounded up to a multiple of 16: 17 lines needed make a capacity of 32.
    if (needed > FCapacity)
        SetCapacity((needed + 15) / 16 * 16);
    OpenRecords(oldCount, static_cast<int>(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        Store(FList[static_cast<size_t>(oldCount + i)], lines[i]);
    LongestAfterInsert(oldCount, static_cast<int>(lines.size()));
    if (OnLinesInserted)
        OnLinesInserted(this, oldCount, static_cast<int>(lines.size()));
    EndUpdate();
}

void TTextEditStringList::AddStrings(const TTextEditStringList& source)
{
    if (source.Count() == 0)
        return;
    BeginUpdate();
    const int oldCount = Count();
    const int added = source.Count();
    const int needed = oldCount + added;
    if (needed > FCapacity)
        SetCapacity((needed + 15) / 16 * 16);
    OpenRecords(oldCount, added);
    for (int i = 0; i < added; ++i) {
        const TTextEditStringRec& from = source.FList[static_cast<size_t>(i)];
        TTextEditStringRec& rec = FList[static_cast<size_t>(oldCount + i)];
        // The text is decoded and stored anew, because the source's records refer to the source's
        // own chunks.
        Store(rec, source.Decode(from));
        rec.State = from.State;
        // Null objects are passed over, so a source without objects does not make this list
        // allocate FObjects.
        if (void* object = source.GetObject(i))
            PutObject(oldCount + i, object);
    }
    LongestAfterInsert(oldCount, added);
    if (OnLinesInserted)
        OnLinesInserted(this, oldCount, added);
    EndUpdate();
}

// Writing at index Count() appends, with the notifications of an insertion. Any other index has to
// name an existing line.
void TTextEditStringList::Put(int index, const QString& s)
{
    if (index == Count() || (index == 0 && Count() == 0)) {
        Add(s);
        return;
    }
    if (index < 0 || index >= Count())
        IndexError(index);
    if (OnBeforeLineReplaced)
        OnBeforeLineReplaced(this, index, 1);
    BeginUpdate();
    // Taken before Store, which overwrites the length if this very line is the longest.
    const int longestBefore = FIndexOfLongestLine >= 0 ? FList[static_cast<size_t>(FIndexOfLongestLine)].ExpandedLength : 0;
    TTextEditStringRec& rec = FList[static_cast<size_t>(index)];
    Store(rec, s);
    rec.State = lsChanged;
    if (FIndexOfLongestLine >= 0) {
        // A line with tabs is expanded here, but only while a longest line is known. If 80 was the
        // longest, a new length of 90 takes over, and any shorter line elsewhere changes nothing.
        const int length = ExpandedLineLength(index);
        if (length > longestBefore)
            FIndexOfLongestLine = index;
        else if (index == FIndexOfLongestLine && length < longestBefore)
            FIndexOfLongestLine = -1;  // the longest line shrank: the next query looks again
    }
    if (OnLineReplaced)
        OnLineReplaced(this, index, 1);
    EndUpdate();
}

void TTextEditStringList::PutObject(int index, void* object)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    BeginUpdate();
    // The vector is made when the first non-null object arrives; until then, storing null needs no
    // memory.
    if (FObjects.empty() && object != nullptr)
        FObjects.assign(FList.size(), nullptr);
    if (!FObjects.empty())
        FObjects[static_cast<size_t>(index)] = object;
    EndUpdate();
}

void TTextEditStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    BeginUpdate();
    if (OnBeforeLinesDeleted)
        OnBeforeLinesDeleted(this, index, 1);
    EraseRecords(index, 1);
    LongestAfterDelete(index, 1);
    if (OnLinesDeleted)
        OnLinesDeleted(this, index, 1);
    EndUpdate();
}

void TTextEditStringList::DeleteLineRange(int index, int count)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    if (count <= 0)
        return;
    // A count past the end is cut: 5 lines from index 8 of 10 become 2. The subtraction cannot
    // overflow, as index + count could.
    if (count > Count() - index)
        count = Count() - index;
    if (OnBeforeLinesDeleted)
        OnBeforeLinesDeleted(this, index, count);
    const bool linesFollow = index + count < Count();
    if (linesFollow)
        BeginUpdate();
    EraseRecords(index, count);
    LongestAfterDelete(index, count);
    if (linesFollow)
        EndUpdate();
    if (OnLinesDeleted)
        OnLinesDeleted(this, index, count);
}

void TTextEditStringList::Exchange(int index1, int index2)
{
    if (index1 < 0 || index1 >= Count())
        IndexError(index1);
    if (index2 < 0 || index2 >= Count())
        IndexError(index2);
    BeginUpdate();
    // A record carries the place of its bytes, so the swap moves no text. Range, object and
    // longest-line index have to go along with it.
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
    if (!FRanges.empty())
        std::swap(FRanges[static_cast<size_t>(index1)], FRanges[static_cast<size_t>(index2)]);
    if (!FObjects.empty())
        std::swap(FObjects[static_cast<size_t>(index1)], FObjects[static_cast<size_t>(index2)]);
    if (FIndexOfLongestLine == index1)
        FIndexOfLongestLine = index2;
    else if (FIndexOfLongestLine == index2)
        FIndexOfLongestLine = index1;
    EndUpdate();
}

void TTextEditStringList::Clear()
{
    if (!FList.empty()) {
        BeginUpdate();
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<TTextEditStringRec>().swap(FList);
        std::vector<TChunk>().swap(FChunks);
        std::vector<std::uint32_t>().swap(FFreeChunks);
        std::vector<std::intptr_t>().swap(FRanges);
        std::vector<void*>().swap(FObjects);
        FHasAppendChunk = false;
        FLiveBytes = 0;
        FGarbageBytes = 0;
        FCapacity = 0;
        if (OnCleared)
            OnCleared(this);
        EndUpdate();
    }
    // Reset even if the list was empty. The encoding, break style and trailing-break flag stay as
    // they are.
    FIndexOfLongestLine = -1;
}

QString TTextEditStringList::Text() const
{
    // Joined with CR LF whatever break style the file has, and without a break after the last
    // line. HeldText gives the form that matches the file.
    QString text = ToStringList().join(QLatin1String("\r\n"));
    return text;
}

QStringList TTextEditStringList::ToStringList() const
{
    QStringList lines;
    lines.reserve(Count());
    for (const TTextEditStringRec& rec : FList)
        lines.append(Decode(rec));
    return lines;
}

// Keeps the trailing-break setting. When it is set, saving adds the final break, so a break at the
// end of text opens no extra line; when it is not, that break shows as an empty last line.
void TTextEditStringList::SetText(const QString& text)
{
    Clear();
    BeginUpdate();
    if (!text.isEmpty())
        SplitInto(0, text, {}, lsChanged, !FTrailingLineBreak, nullptr, nullptr);
    EndUpdate();
}

void TTextEditStringList::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETextEditError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TTextEditStringList::LoadFromStream(QIODevice& stream)
{
    // A stream that can seek is read from its start, wherever it stood; a sequential one gives
    // what is left in it.
    if (!stream.isSequential())
        stream.seek(0);
    // The bytes are freed once decoded.
    LoadFromBytes(stream.readAll());
}

void TTextEditStringList::LoadFromBytes(const QByteArray& bytes)
{
    // No byte of a multi-byte GBK or UTF-8 sequence is CR or LF, and in
    // UTF-16 the breaks are units of their own, so the text breaks where
    // the file does.
    TTextFileEncoding encoding = TTextFileEncoding::Ansi;
    // The odd last byte of a UTF-16 file goes straight into its member, since no line can hold it.
    const QString text = DecodeFileBytes(bytes, encoding, FUtf16TrailingByte);
    FFileEncoding = encoding;
    LoadFromText(text);
}

// Replaces the whole list, marks the lines as unchanged and takes the break style from the breaks
// met. Clear and SplitInto run inside one outer update, so their own updates do not notify.
void TTextEditStringList::LoadFromText(const QString& text)
{
    BeginUpdate();
    Clear();
    bool sawCR = false;
    bool sawLF = false;
    // A break at the very end opens no line of its own: it is kept as the
    // last line's, and written again after it.
    FTrailingLineBreak = !text.isEmpty() && (text.back() == u'\r' || text.back() == u'\n');
    if (!text.isEmpty())
        SplitInto(0, text, {}, lsUnchanged, false, &sawCR, &sawLF);
    // Trims from the end only; blank lines between others stay.
    if (FTrimTrailingBlankLines)
        while (Count() > 0 && IsBlank(Get(Count() - 1)))
            Delete(Count() - 1);
    EndUpdate();
    // A style is taken only if one kind of break character was met. "a\nb" gives LF, while
    // "a\r\nb", a mix of LF and CR, and a text without breaks all give CR LF.
    if (sawCR && !sawLF)
        FLineBreakStyle = lbsCR;
    else if (sawLF && !sawCR)
        FLineBreakStyle = lbsLF;
    else
        FLineBreakStyle = lbsCRLF;
}

// The break goes through the same encoder as the text, so in UTF-16 a CR LF takes four bytes.
QByteArray TTextEditStringList::BreakBytes(TTextFileEncoding encoding) const
{
    QByteArray bytes;
    switch (FLineBreakStyle) {
    case lbsLF: AppendEncoded(bytes, u"\n", encoding); break;
    case lbsCR: AppendEncoded(bytes, u"\r", encoding); break;
    default: AppendEncoded(bytes, u"\r\n", encoding); break;
    }
    return bytes;
}

QByteArray TTextEditStringList::SaveToBytes() const
{
    // The encoding the file was read in, as long as the bytes read back as
    // the text held; an edit can keep them from it (UTF-8 of "é" alone reads
    // as GBK, GBK typed in may be valid UTF-8, a held byte reads as one
    // character with a character typed after it): then UTF-8 after its mark.
    // Text that reads back in neither (held bytes brought side by side that
    // make a character) is written in the file's encoding, the held bytes
    // as they are.
    const QString held = HeldText();
    // Each save decodes its own output in full, so it costs about an encoding and a decoding of
    // the text, and twice that if the first attempt does not read back.
    const QByteArray own = BytesIn(FFileEncoding);
    TTextFileEncoding read = TTextFileEncoding::Ansi;
    int trailing = -1;
    if (DecodeFileBytes(own, read, trailing) == held)
        return own;
    QByteArray marked = BytesIn(TTextFileEncoding::Utf8WithMark);
    if (DecodeFileBytes(marked, read, trailing) == held)
        return marked;
    return own;
}

QString TTextEditStringList::HeldText() const
{
    // The string has to be what DecodeFileBytes would return for an exact save, so it uses the
    // file's breaks and holds no byte-order mark.
    const QString brk = FLineBreakStyle == lbsLF ? QStringLiteral("\n")
                        : FLineBreakStyle == lbsCR ? QStringLiteral("\r")
                                                   : QStringLiteral("\r\n");
    QString text = ToStringList().join(brk);
    if (!FList.empty() && FTrailingLineBreak)
        text += brk;
    return text;
}

QByteArray TTextEditStringList::BytesIn(TTextFileEncoding encoding) const
{
    // An empty store saves as an empty file, with its byte-order mark when
    // it has one. An odd last byte of a UTF-16 file comes after everything.
    const bool utf16 = encoding == TTextFileEncoding::Utf16LE || encoding == TTextFileEncoding::Utf16BE;
    const QByteArray trailing =
        utf16 && FUtf16TrailingByte >= 0 ? QByteArray(1, static_cast<char>(FUtf16TrailingByte)) : QByteArray();
    if (FList.empty())
        return TextFileMark(encoding).toByteArray() + trailing;
    const QByteArray brk = BreakBytes(encoding);
    // An estimate for the reservation, taken from the bytes held in memory plus an eighth. The
    // file's encoding may need more, and the array then grows.
    qsizetype size = 0;
    for (const TTextEditStringRec& rec : FList)
        size += rec.Size + brk.size();
    QByteArray bytes = TextFileMark(encoding).toByteArray();
    bytes.reserve(size + size / 8);
    const size_t n = FList.size();
    for (size_t i = 0; i < n; ++i) {
        AppendEncoded(bytes, Decode(FList[i]), encoding);
        // The last line gets a break only if the loaded text ended with one.
        if (i + 1 < n || FTrailingLineBreak)
            bytes += brk;
    }
    return bytes + trailing;
}

void TTextEditStringList::SaveToStream(QIODevice& stream)
{
    // Encoding finishes before the first write, and the bytes go to the stream's current position,
    // without the seek that loading does.
    const QByteArray bytes = SaveToBytes();
    if (stream.write(bytes) != bytes.size())
        throw ETextEditError(QStringLiteral("Stream write error"));
}

void TTextEditStringList::SaveToFile(const QString& fileName)
{
    TTextEditFileWriter writer(fileName);
    writer.LineBreakStyle = FLineBreakStyle;
    // The bytes already contain their breaks and mark, so they go in as one block and not line by
    // line.
    writer.AppendText(SaveToBytes());
    writer.Commit();
}

// Expands the tabs and, on the way, records the length and whether there were any. The callers
// check the index. The expanded text is not kept, so a line with tabs is expanded again on each
// request.
QString TTextEditStringList::ExpandLine(int index)
{
    TTextEditStringRec& rec = FList[static_cast<size_t>(index)];
    if (rec.Size == 0) {
        rec.ExpandedLength = 0;
        rec.Flags = lfNoTabs;
        return {};
    }
    bool hasTabs = false;
    QString expanded = FExpander(Decode(rec), FTabWidth, hasTabs);
    rec.ExpandedLength = CellLength(expanded);
    rec.Flags = hasTabs ? lfHasTabs : lfNoTabs;
    return expanded;
}

QString TTextEditStringList::ExpandedLine(int index)
{
    if (index < 0 || index >= Count())
        return {};
    const TTextEditStringRec& rec = FList[static_cast<size_t>(index)];
    // Without tabs the expanded line is the line itself, so the expander is not needed.
    if (rec.Flags & lfNoTabs)
        return Decode(rec);
    return ExpandLine(index);
}

int TTextEditStringList::ExpandedLineLength(int index)
{
    if (index < 0 || index >= Count())
        return 0;
    // Measured on first need; later calls read the stored length until the line or the tab width
    // changes.
    if (FList[static_cast<size_t>(index)].Flags & lfLengthUnknown)
        ExpandLine(index);
    return FList[static_cast<size_t>(index)].ExpandedLength;
}

int TTextEditStringList::LongestLineLength()
{
    // Scans only when no longest line is known, measuring lines on the way. Of equal lengths the
    // first wins. If all lines are empty the index stays at -1 and the result is 0.
    if (FIndexOfLongestLine < 0) {
        int longest = 0;
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            if (FList[static_cast<size_t>(i)].Flags & lfLengthUnknown)
                ExpandLine(i);
            if (FList[static_cast<size_t>(i)].ExpandedLength > longest) {
                longest = FList[static_cast<size_t>(i)].ExpandedLength;
                FIndexOfLongestLine = i;
            }
        }
    }
    if (FIndexOfLongestLine < 0 || FIndexOfLongestLine >= Count())
        return 0;
    return FList[static_cast<size_t>(FIndexOfLongestLine)].ExpandedLength;
}

std::intptr_t TTextEditStringList::LineRange(int index) const
{
    if (index < 0 || index >= Count())
        return 0;
    // An index outside the list gives 0, while a line without a range gives -1, so the two can be
    // told apart.
    return FRanges.empty() ? -1 : FRanges[static_cast<size_t>(index)];
}

void TTextEditStringList::SetLineRange(int index, std::intptr_t value)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    BeginUpdate();
    // As with objects, the vector appears with the first value that differs from the default, here
    // -1.
    if (FRanges.empty() && value != -1)
        FRanges.assign(FList.size(), -1);
    if (!FRanges.empty())
        FRanges[static_cast<size_t>(index)] = value;
    EndUpdate();
}

TTextLineState* TTextEditStringList::LineExtra(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    // Points into FList, so it must not be kept across an insertion, deletion or anything else
    // that moves the records.
    return &FList[static_cast<size_t>(index)].State;
}

std::uint8_t TTextEditStringList::LineFlags(int index) const
{
    if (index < 0 || index >= Count())
        return 0;
    return FList[static_cast<size_t>(index)].Flags;
}

void TTextEditStringList::SetTabWidth(int value)
{
    if (value == FTabWidth)
        return;
    FTabWidth = value;
    FExpander = ChooseTabExpander(value);
    // Another width can make a different line the longest, so the index is dropped and the next
    // query scans again.
    FIndexOfLongestLine = -1;
    for (TTextEditStringRec& rec : FList) {
        // Lines without tabs keep their length: it does not depend on the width.
        if (rec.Flags & lfNoTabs)
            continue;
        // Marked as open and not measured here, which leaves the work to the lines that are asked
        // for.
        rec.ExpandedLength = -1;
        rec.Flags = static_cast<std::uint8_t>((rec.Flags & ~lfNoTabs) | lfLengthUnknown);
    }
}

// ---------------------------------------------------------------- writer

struct TTextEditFileWriter::TImpl {
    explicit TImpl(const QString& name) : File(name) {}
    QSaveFile File;
};

TTextEditFileWriter::TTextEditFileWriter(const QString& fileName) : FImpl(new TImpl(fileName))
{
    if (!FImpl->File.open(QIODevice::WriteOnly)) {
        // The destructor does not run when a constructor throws, so FImpl is deleted here; the
        // message is copied first because it comes from the file being deleted.
        const QString error = FImpl->File.errorString();
        delete FImpl;
        throw ETextEditError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
    }
    FBuffer.resize(16384);
}

TTextEditFileWriter::~TTextEditFileWriter()
{
    // Without Commit the new file is dropped and the old one stays.
    delete FImpl;
}

// Empties the buffer into the file. FPos goes back to 0 only after a full write, and an empty
// buffer writes nothing.
void TTextEditFileWriter::WriteOut()
{
    if (FPos > 0 && FImpl->File.write(FBuffer.constData(), FPos) != FPos)
        throw ETextEditError(QStringLiteral("Stream write error"));
    FPos = 0;
}

// Adds bytes as they are, without a break. The buffer is flushed before a large block is written
// directly, which keeps the output in order.
void TTextEditFileWriter::AppendText(const QByteArray& text)
{
    if (FPos + text.size() > FBuffer.size()) {
        WriteOut();
        if (text.size() > FBuffer.size()) {
            // Larger than the buffer: written as it is, without a copy.
            if (FImpl->File.write(text) != text.size())
                throw ETextEditError(QStringLiteral("Stream write error"));
            return;
        }
    }
    std::copy(text.constBegin(), text.constEnd(), FBuffer.begin() + FPos);
    FPos += text.size();
}

void TTextEditFileWriter::AppendLine(const QByteArray& text)
{
    // Room for the break is counted in, so text and break fit together and the copying below needs
    // no further check.
    const int breakLength = LineBreakStyle == lbsCRLF ? 2 : 1;
    if (FPos + text.size() + breakLength > FBuffer.size()) {
        WriteOut();
        // A line too long for the buffer enlarges it for good. The flush has just emptied it, so
        // the line starts at position 0.
        if (FBuffer.size() < text.size() + breakLength)
            FBuffer.resize(text.size() + breakLength);
    }
    std::copy(text.constBegin(), text.constEnd(), FBuffer.begin() + FPos);
    FPos += text.size();
    // The two tests cover the three styles: CR is written unless the style is LF, and LF unless it
    // is CR, so CR LF gets both.
    if (LineBreakStyle != lbsLF)
        FBuffer[FPos++] = '\r';
    if (LineBreakStyle != lbsCR)
        FBuffer[FPos++] = '\n';
}

// Flushes what is still buffered before the file is committed; without that the last part would be
// lacking. Until this succeeds, the target keeps its old contents.
void TTextEditFileWriter::Commit()
{
    WriteOut();
    TWriteFailure failure;
    if (!CommitWholeFile(FImpl->File, &failure))
        throw ETextEditError(QStringLiteral("Cannot write file \"%1\". %2").arg(FImpl->File.fileName(), failure.Text));
}
