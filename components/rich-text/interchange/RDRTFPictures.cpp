/*
 * Turns picture data collected from RTF, or the bytes of a picture file, into graphic objects.
 * TRDRTFPicture::Write gathers the bytes, RTFMakePictureGraphic then decodes them by picture kind
 * and corrects the record's pixel size, and the two display functions combine that size with the
 * scaling. Bitmaps of every origin pass the same size checks, so that what is accepted can later
 * be written out within the picture limit. A metafile that merely wraps one bitmap can be
 * unwrapped into that bitmap; when this does not work out, the metafile itself is kept. Malformed
 * data is reported by exceptions inside the helpers, while extraction and RTFGraphicFromFileBytes
 * also use a null result for "not possible".
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include "Pictures.h"
#include "interchange/RDRTF.h"

namespace {

// Reads without a bounds check: the caller must know that at + 4 lies within the data. The same
// holds for PictLE16 with two bytes.
uint32_t PictLE32(const QByteArray& d, int64_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    // The top byte is made unsigned before the shift, since a value of 0x80 or more would not fit
    // a signed int after moving up 24 bits.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t PictLE16(const QByteArray& d, int64_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Overwrites four existing bytes, lowest first; the array must already reach at + 4.
void PictPut32(QByteArray& d, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Ends the decoding of the current picture. RTFExtractMetafileBitmap catches this and returns
// null; RTFMakePictureGraphic lets it through to its caller.
[[noreturn]] void PictFail(const char* message)
{
    throw std::runtime_error(message);
}

// Rounds half to even and saturates; outside 1..RTFMaxPictureDisplaySize 0.
int PictDisplayPixels(double value)
{
    // Tested before the rounding because converting a NaN or an infinity to int is undefined.
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r < 1 || r > RTFMaxPictureDisplaySize)
        return 0;
    return static_cast<int>(r);
}

// Images larger than Qt's allocation limit are refused, as Qt's own readers do.
bool PictImageAllowed(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    // The cap on each side also keeps the product below in range: two sides under 2^29 and 4 bytes
    // a pixel stay under 2^60.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4)
        return false;
    // The limit is in megabytes, and 0 means no limit. With a limit of 256, an image of 8192 x
    // 8192 at 4 bytes is exactly 256 MB and still passes.
    const int64_t limitMb = QImageReader::allocationLimit();
    if (limitMb > 0 && width * height * bytesPerPixel > limitMb * 1024 * 1024)
        return false;
    return true;
}

// A bitmap read here is written back as RTF (BitmapRTF, items/
// RDPictureItems.cpp) as the BMP Qt makes of its image: one bit a pixel for
// a monochrome image, eight for one of a colour table, 24 for the rest;
// after a header and a colour table that take less than this.
constexpr int64_t PictDibHeaderAllowance = 2048;

int PictWrittenBits(int depth)
{
    // A depth between the steps goes up to the next one: 4 becomes 8 and 16 becomes 24, so the
    // size estimate follows the written form and not the one read.
    return depth == 1 ? 1 : depth <= 8 ? 8 : 24;
}

// Whether a bitmap of these pixels, written back at bitsPerPixel, stays
// within the picture limit, so that the RTF we write of it reads back; and
// whether its image stays within Qt's allocation limit.
bool PictBitmapWritesBack(int64_t width, int64_t height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || width > RTFMaxPictureBytes || height > RTFMaxPictureBytes)
        return false;
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which gives 8
    // units or 32 bytes.
    const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    // The 14 bytes taken off are the BMP file header, which comes on top of the DIB.
    return rowBytes * height + PictDibHeaderAllowance <= RTFMaxPictureBytes - 14
           && PictImageAllowed(width, height, 4);
}

// The same for a bitmap read: its image as Qt made it.
std::unique_ptr<TGraphic> PictWholeBitmap(std::unique_ptr<TGraphic> bitmap)
{
    // The test is repeated on the decoded image because its depth can differ from the one the
    // header declared.
    const QImage image = bitmap->Image();
    if (!PictBitmapWritesBack(image.width(), image.height(), PictWrittenBits(image.depth())))
        PictFail("Invalid bitmap");
    return bitmap;
}

// The bytes of a colour table that follow a DIB header (BITMAPINFOHEADER or
// BITMAPCOREHEADER); -1 for a header that makes no sense.
int64_t PictDibColorBytes(const QByteArray& dib)
{
    // 12 bytes are the smaller of the two headers, and enough for the size field and the bit count
    // read in that case.
    if (dib.size() < 12)
        return -1;
    const uint32_t headerSize = PictLE32(dib, 0);
    if (headerSize == 12) {
        const int bits = PictLE16(dib, 10);
        // Entries of the short header take three bytes, not four: 8 bits give 256 * 3 = 768 bytes.
        return bits <= 8 ? (int64_t(1) << bits) * 3 : 0;
    }
    // Once this passes, the fields up to offset 40 can be read. PictDibFits relies on it too.
    if (headerSize < 40 || headerSize > static_cast<uint32_t>(dib.size()))
        return -1;
    const int bits = PictLE16(dib, 14);
    const uint32_t compression = PictLE32(dib, 16);
    int64_t colors = PictLE32(dib, 32);
    // A count of 0 stands for the full table of the depth: 4 bits give 16 colours, so 64 bytes.
    if (colors == 0 && bits <= 8)
        colors = int64_t(1) << bits;
    if (bits > 8 && colors > 256)
        return -1;
    int64_t extra = 0;
    // A plain 40-byte header is followed by its channel masks, three or four of 4 bytes. Longer
    // headers hold the masks inside, so nothing is added for them.
    if (headerSize == 40 && (compression == 3 || compression == 6))
        extra = compression == 3 ? 12 : 16;
    return extra + colors * 4;
}

// Whether the bits of a DIB (its header with its colour table in dib) hold
// the rows its header declares, and its pixels write back (above) as Qt
// reads a DIB: up to eight bits a pixel with a colour table (one bit as it
// is), more as 32-bit pixels. The rows of a compressed one (run lengths)
// cannot be counted before they are decoded; their pixels are held to the
// same limit, before anything is decoded.
bool PictDibFits(const QByteArray& dib, const QByteArray& bits)
{
    // PictDibColorBytes must have accepted dib before this call; it is what guarantees that the
    // header fields read here exist.
    const uint32_t headerSize = PictLE32(dib, 0);
    int64_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        width = PictLE16(dib, 4);
        height = PictLE16(dib, 6);
        bitCount = PictLE16(dib, 10);
    } else {
        // Read as signed, so a negative width is refused by the size test below. The height is
        // widened to 64 bits before its sign is dropped, as the lowest 32-bit value has no
        // positive counterpart.
        width = static_cast<int32_t>(PictLE32(dib, 4));
        // A negative height: the rows go from the top.
        height = std::abs(int64_t(static_cast<int32_t>(PictLE32(dib, 8))));
        bitCount = PictLE16(dib, 14);
        compression = PictLE32(dib, 16);
    }
    // Comes before the stride is computed, so the products further down work on bounded sizes.
    if (!PictBitmapWritesBack(width, height, PictWrittenBits(bitCount)))
        return false;
    const bool rows = compression == 0 || compression == 3 || compression == 6;
    if (!rows)
        return true;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    const int64_t stride = (width * bitCount + 31) / 32 * 4;
    // Surplus bytes after the last row are accepted; too few are not. For example, 3 pixels at 24
    // bits need a stride of 12, so 5 rows need 60 bytes.
    return stride * height <= bits.size();
}

// A BMP file from a DIB header with its colour table (dib) and the bits.
QByteArray PictBmpFile(const QByteArray& dib, const QByteArray& bits)
{
    const int64_t colorBytes = PictDibColorBytes(dib);
    if (colorBytes < 0)
        PictFail("Invalid bitmap");
    // Where the pixels start in the file: a 40-byte header with 256 colours gives 14 + 40 + 1024 =
    // 1078.
    const int64_t offset = 14 + int64_t(PictLE32(dib, 0)) + colorBytes;
    const int64_t total = 14 + dib.size() + bits.size();
    if (total > RTFMaxPictureBytes + 14 || offset > total)
        PictFail("Invalid bitmap");
    // The bytes not set below stay zero, as the format wants for its reserved fields.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    PictPut32(file, 2, static_cast<uint32_t>(total));
    PictPut32(file, 10, static_cast<uint32_t>(offset));
    file.append(dib).append(bits);
    return file;
}

std::unique_ptr<TGraphic> PictBitmapFromBmp(const QByteArray& file)
{
    auto bitmap = std::make_unique<TBitmapGraphic>();
    bitmap->LoadFromStream(file);
    if (bitmap->Empty())
        PictFail("Invalid bitmap");
    return bitmap;
}

// Colours of a device-dependent bitmap: the standard 16 and the 20 static
// colours of the default palette.
QRgb PictDdbColor(int bits, int index)
{
    static const QRgb vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static const QRgb low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    static const QRgb high[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                  0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The alpha byte is set in each result, because the tables hold only the colour part.
    if (bits == 1)
        return index ? 0xFFFFFFFF : 0xFF000000;
    if (bits == 4)
        return 0xFF000000 | vga[index & 15];
    if (index < 10)
        return 0xFF000000 | low[index];
    if (index >= 246)
        return 0xFF000000 | high[index - 246];
    // Indexes 10 to 245 depend on a palette that the data does not carry, so they come out black.
    return 0xFF000000;
}

// "\wbitmap": rows of the given stride, top row first. Every size is checked
// in 64 bits against the data before anything is allocated.
std::unique_ptr<TGraphic> PictDdb(const TRDRTFPicture& pic)
{
    const int64_t width = pic.SourceWidth, height = pic.SourceHeight;
    const int bits = pic.BitsPerPixel;
    if (pic.PlaneCount != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        PictFail("Invalid bitmap");
    // Checked at 24 bits whatever the source depth, because the result is an RGB32 image and is
    // written back as such.
    if (!PictBitmapWritesBack(width, height, 24))
        PictFail("Invalid bitmap");
    const int64_t minRow = (width * bits + 7) / 8;
    // A declared row length is used if it can hold the pixels; otherwise rows are taken as padded
    // to 16 bits. One-bit rows of 17 pixels need 3 bytes, so a declared 2 is replaced by 4.
    int64_t stride = pic.RowBytes >= minRow ? pic.RowBytes : (width * bits + 15) / 16 * 2;
    // This keeps each row read in the loop inside the data.
    if (stride * height > pic.PictData.size())
        PictFail("Invalid bitmap");
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        PictFail("Invalid bitmap");
    const auto* data = reinterpret_cast<const unsigned char*>(pic.PictData.constData());
    for (int64_t y = 0; y < height; ++y) {
        const unsigned char* row = data + y * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (int64_t x = 0; x < width; ++x) {
            QRgb c = 0;
            switch (bits) {
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
            case 1: c = PictDdbColor(1, (row[x / 8] >> (7 - x % 8)) & 1); break;
            // Even pixels are in the upper half of the byte, odd ones in the lower.
            case 4: c = PictDdbColor(4, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
            case 8: c = PictDdbColor(8, row[x]); break;
            case 16: {
                const int v = row[2 * x] | (row[2 * x + 1] << 8);
                // Five bits a channel, red highest, stretched to 0..255: 31 gives 255 and 16 gives
                // 131. The top bit is ignored.
                c = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            // The bytes are stored blue, green, red; at 32 bits the fourth byte is ignored.
            case 24: c = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default: c = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
            out[x] = c;
        }
    }
    auto bitmap = std::make_unique<TBitmapGraphic>();
    bitmap->Assign(image);
    return bitmap;
}

// Enhanced metafile records that draw nothing.
bool PictEmfHousekeeping(uint32_t type)
{
    switch (type) {
    case 1: case 9: case 10: case 11: case 14: case 17: case 21: case 24: case 25: case 33: case 34: case 37:
    case 48: case 70: case 75:
        return true;
    default:
        return false;
    }
}

// Old-style metafile records that become one of the records above.
bool PictWmfHousekeeping(uint16_t function, const QByteArray& d, int64_t at, int64_t size)
{
    switch (function) {
    case 0x020C: case 0x020B: case 0x020E: case 0x0000: case 0x0103: case 0x0107: case 0x0209: case 0x0201:
    case 0x001E: case 0x0127: case 0x012D: case 0x0234: case 0x012C:
        return true;
    case 0x0626:  // escape: only the comment escape
        // The length is tested first so that the word at offset 6 is read from this record and not
        // from the next.
        return size >= 8 && PictLE16(d, at + 6) == 0x000F;
    default:
        return false;
    }
}

// On success start is the offset of the standard 18-byte header: 22 when the placeable header
// precedes it, otherwise 0.
bool PictIsWmf(const QByteArray& d, int64_t& start)
{
    start = 0;
    if (d.size() >= 22 && PictLE32(d, 0) == 0x9AC6CDD7)
        start = 22;
    if (d.size() < start + 18)
        return false;
    const uint16_t type = PictLE16(d, start), headerWords = PictLE16(d, start + 2), version = PictLE16(d, start + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

bool PictIsEmf(const QByteArray& d)
{
    // The length test comes first because the signature is read at offset 40. The first record's
    // own size must also lie within the data.
    return d.size() >= 88 && PictLE32(d, 0) == 1 && PictLE32(d, 40) == 0x464D4520 && PictLE32(d, 4) >= 88
           && PictLE32(d, 4) <= static_cast<uint32_t>(d.size());
}

}  // namespace

// Writes at WritePos, replacing bytes already there and extending the data past its end. A write
// that would pass the limit returns false and changes nothing.
bool TRDRTFPicture::Write(const char* data, int64_t count)
{
    if (WritePos + count > RTFMaxPictureBytes)
        return false;
    // A position beyond the end leaves a gap, which is filled with zeros. It also keeps the
    // overlap below from being negative.
    if (WritePos > PictData.size())
        PictData.resize(WritePos, '\0');
    // With 10 bytes held, WritePos 8 and count 5, two bytes are replaced and three appended,
    // giving 13.
    const int64_t overlap = std::min<int64_t>(count, PictData.size() - WritePos);
    if (overlap > 0)
        std::copy(data, data + overlap, PictData.data() + WritePos);
    if (count > overlap)
        PictData.append(data + overlap, count - overlap);
    WritePos += count;
    return true;
}

// The scale is a percentage: a pixel width of 200 at 50 gives 100. If the result rounds to 0 or is
// too large, the graphic's own width is returned unscaled.
int RTFPictureDisplayWidth(const TRDRTFPicture& picture, int graphicWidth)
{
    const double w = picture.PixelWidth >= 1 ? picture.PixelWidth : graphicWidth;
    const int result = PictDisplayPixels(w / 100.0 * picture.ScaleX);
    return result > 0 ? result : graphicWidth;
}

int RTFPictureDisplayHeight(const TRDRTFPicture& picture, int graphicHeight)
{
    const double h = picture.PixelHeight >= 1 ? picture.PixelHeight : graphicHeight;
    const int result = PictDisplayPixels(h / 100.0 * picture.ScaleY);
    return result > 0 ? result : graphicHeight;
}

// Succeeds only when the metafile has exactly one bitmap record and otherwise just records known
// to draw nothing. Everything else returns null, since dropping the metafile would then lose part
// of the picture.
std::unique_ptr<TGraphic> RTFExtractMetafileBitmap(const QByteArray& d, bool enhanced)
{
    QByteArray dib, bits;
    bool found = false;
    if (enhanced) {
        if (!PictIsEmf(d))
            return nullptr;
        int64_t at = 0;
        while (at + 8 <= d.size()) {
            const uint32_t type = PictLE32(d, at), size = PictLE32(d, at + 4);
            // The minimum size also guarantees progress: a size of 0 would repeat the same record
            // forever.
            if (size < 8 || size % 4 != 0 || size > d.size() - at)
                return nullptr;
            if (type == 80 || type == 81) {
                // The minimum sizes cover the fields read below, up to offset 68.
                if (found || size < (type == 81 ? 80u : 76u))
                    return nullptr;
                // Held in 64 bits so that offset plus length cannot wrap round and pass the range
                // test.
                const int64_t offBmi = PictLE32(d, at + 48), cbBmi = PictLE32(d, at + 52);
                const int64_t offBits = PictLE32(d, at + 56), cbBits = PictLE32(d, at + 60);
                if (PictLE32(d, at + 64) != 0 || offBmi + cbBmi > size || offBits + cbBits > size || cbBmi < 12)
                    return nullptr;
                dib = d.mid(at + offBmi, cbBmi);
                bits = d.mid(at + offBits, cbBits);
                found = true;
            } else if (!PictEmfHousekeeping(type)) {
                return nullptr;
            }
            at += size;
            if (type == 14)
                break;
        }
    } else {
        int64_t at = 0;
        if (!PictIsWmf(d, at))
            return nullptr;
        at += int64_t(PictLE16(d, at + 2)) * 2;
        while (at + 6 <= d.size()) {
            // Record sizes in this format count 16-bit words, hence the doubling; the smallest
            // record, size and function, is 6 bytes.
            const int64_t size = int64_t(PictLE32(d, at)) * 2;
            const uint16_t function = PictLE16(d, at + 4);
            if (size < 6 || size > d.size() - at)
                return nullptr;
            if (function == 0x0F43 || function == 0x0D33) {
                const int64_t dibAt = function == 0x0F43 ? 28 : 24;
                const int64_t usageAt = function == 0x0F43 ? 10 : 6;
                if (found || size < dibAt + 12 || PictLE16(d, at + usageAt) != 0)
                    return nullptr;
                const QByteArray all = d.mid(at + dibAt, size - dibAt);
                const int64_t colorBytes = PictDibColorBytes(all);
                if (colorBytes < 0 || int64_t(PictLE32(all, 0)) + colorBytes > all.size())
                    return nullptr;
                // Header, colour table and pixels lie in one run here, so the split comes from the
                // computed table size. The enhanced format gives two separate ranges.
                dib = all.left(PictLE32(all, 0) + colorBytes);
                bits = all.mid(dib.size());
                found = true;
            } else if (!PictWmfHousekeeping(function, d, at, size)) {
                return nullptr;
            }
            at += size;
            if (function == 0)
                break;
        }
    }
    // A bitmap that is not whole stays in its metafile.
    if (!found || PictDibColorBytes(dib) < 0 || !PictDibFits(dib, bits))
        return nullptr;
    // A bitmap that cannot be decoded or is too large after decoding is no error here: null tells
    // the caller to keep the metafile.
    try {
        return PictWholeBitmap(PictBitmapFromBmp(PictBmpFile(dib, bits)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Returns null for a kind it does not know and throws for data that is malformed. It also updates
// pic: the pixel size, and for kind 6 the data itself.
std::unique_ptr<TGraphic> RTFMakePictureGraphic(TRDRTFPicture& pic, int pixelsPerInch, bool extractBitmaps)
{
    std::unique_ptr<TGraphic> graphic;
    const QByteArray& data = pic.PictData;
    switch (pic.PictKind) {
    case 0:
    case 5: {
        const bool enhanced = pic.PictKind == 0;
        int64_t start = 0;
        if (enhanced ? !PictIsEmf(data) : !PictIsWmf(data, start))
            PictFail("Invalid metafile");
        // Source sizes are taken as hundredths of a millimetre, 2540 to the inch: 2540 at 96
        // pixels per inch gives 96.
        if (!enhanced && pic.SourceWidth > 0 && pic.SourceHeight > 0) {
            pic.PixelWidth = PictDisplayPixels(pic.SourceWidth / 2540.0 * pixelsPerInch);
            pic.PixelHeight = PictDisplayPixels(pic.SourceHeight / 2540.0 * pixelsPerInch);
        }
        if (extractBitmaps)
            graphic = RTFExtractMetafileBitmap(data, enhanced);
        // Reached with no graphic when extraction was not asked for or found no single bitmap.
        if (!graphic) {
            graphic = std::make_unique<TMetafile>();
            graphic->LoadFromStream(data);
        }
        break;
    }
    case 1: {
        // Decoded here (within Qt's allocation limit) and kept as a bitmap.
        const QImage image = QImage::fromData(data, "PNG");
        if (image.isNull())
            PictFail("Invalid PNG image");
        graphic = std::make_unique<TBitmapGraphic>();
        graphic->Assign(image);
        break;
    }
    case 2:
        graphic = std::make_unique<TJPEGImage>();
        graphic->LoadFromStream(data);
        if (graphic->Empty())
            PictFail("Invalid JPEG image");
        break;
    case 6: {
        // The 14-byte file header is dropped unread and built anew below. Data shorter than that
        // leaves dib empty, which PictDibColorBytes refuses.
        const QByteArray dib = data.mid(14);
        const int64_t colorBytes = PictDibColorBytes(dib);
        if (colorBytes < 0 || int64_t(PictLE32(dib, 0)) + colorBytes > dib.size())
            PictFail("Invalid bitmap");
        const qsizetype headerBytes = static_cast<qsizetype>(PictLE32(dib, 0) + colorBytes);
        const QByteArray bits = dib.mid(headerBytes);
        if (!PictDibFits(dib.left(headerBytes), bits))
            PictFail("Invalid bitmap");
        // data refers to PictData and so changes here too; dib and bits are arrays of their own
        // and keep their contents.
        pic.PictData = PictBmpFile(dib.left(headerBytes), bits);
        graphic = PictWholeBitmap(PictBitmapFromBmp(pic.PictData));
        break;
    }
    case 7:
        graphic = PictDdb(pic);
        break;
    default:
        return nullptr;
    }
    // A goal size replaces the one worked out from the metafile, but only if both sides are given.
    // It is in twips, 1440 to the inch: 2880 at 96 pixels per inch gives 192. A side out of range
    // becomes 0, and the display functions then use the graphic's own size.
    if (pic.GoalWidth != 0 && pic.GoalHeight != 0) {
        pic.PixelWidth = PictDisplayPixels(double(pic.GoalWidth) * pixelsPerInch / 1440.0);
        pic.PixelHeight = PictDisplayPixels(double(pic.GoalHeight) * pixelsPerInch / 1440.0);
    }
    return graphic;
}

// Chooses the type by the leading bytes, not by a name. Returns null when no format matches or the
// loaded graphic is empty.
std::unique_ptr<TGraphic> RTFGraphicFromFileBytes(const QByteArray& bytes)
{
    std::unique_ptr<TGraphic> graphic;
    int64_t start = 0;
    if (bytes.startsWith("BM")) {
        graphic = std::make_unique<TBitmapGraphic>();
    } else if (bytes.startsWith("\xFF\xD8")) {
        // The length is given explicitly in the next test because its signature contains zero
        // bytes, at which a plain string would end.
        graphic = std::make_unique<TJPEGImage>();
    } else if (bytes.startsWith(QByteArray("\0\0\1\0", 4))) {
        graphic = std::make_unique<TIcon>();
    } else if (PictIsEmf(bytes) || PictIsWmf(bytes, start)) {
        graphic = std::make_unique<TMetafile>();
    } else {
        // Any other format Qt can read, such as PNG, is decoded at once and kept as a bitmap.
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return nullptr;
        graphic = std::make_unique<TBitmapGraphic>();
        graphic->Assign(image);
        return graphic;
    }
    graphic->LoadFromStream(bytes);
    if (graphic->Empty())
        return nullptr;
    return graphic;
}
