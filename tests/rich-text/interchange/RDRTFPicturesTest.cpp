/*
 * Builds small pictures byte by byte, wraps them in RTF and checks what the reader passes to its
 * handlers. The helpers write a DIB, place it in an EMF or a WMF, and turn such bytes into a
 * document with one picture. TPictLog owns a reader whose text and picture handlers append one
 * string per call, so a test compares the joined events and the returned code with its table. Its
 * insert flag is the answer given to the reader and decides whether alternative content follows.
 * The field and object tests add or replace handlers before calling Read.
 */
#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "Pictures.h"
#include "interchange/RDRTF.h"

namespace {

// Appends the low bytes of v, lowest first, whatever the byte order of the machine: 0x0F43 in 2
// bytes becomes 43 0F. As v has 32 bits, bytes must not exceed 4, or the shift would be undefined.
void PutLE(QByteArray& d, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        d.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 2 x 2 24-bit DIB: header and bits (a header may declare other rows).
QByteArray SmallDibHeader(uint32_t rows = 2)
{
    // The fields follow BITMAPINFOHEADER and must add up to the 40 bytes that the first one
    // declares: 4+4+4+2+2+4+4 and four zero fields of 4. The image size stays 16 whatever rows
    // says, so a header with 3 rows contradicts its bits.
    QByteArray d;
    PutLE(d, 40, 4);
    PutLE(d, 2, 4);
    PutLE(d, rows, 4);
    PutLE(d, 1, 2);
    PutLE(d, 24, 2);
    PutLE(d, 0, 4);
    PutLE(d, 16, 4);
    for (int i = 0; i < 4; ++i)
        PutLE(d, 0, 4);
    return d;
}

// Two rows of two 3-byte pixels: each row takes 6 bytes and is padded to 8, the multiple of 4 that
// a DIB needs, which gives the 16 bytes named in the header.
QByteArray SmallDibBits()
{
    return QByteArray::fromHex("0000ff00ff000000" "ff0000ffffff0000");
}

// Assembles the records first and the 88-byte header last, because the header holds the total
// size. The flags add a second bitmap or a line, either of which keeps the metafile from being
// reduced to a single bitmap.
QByteArray Emf(bool withLine, bool twoBitmaps = false, uint32_t rows = 2)
{
    QByteArray body;
    auto stretch = [&] {
        const QByteArray dib = SmallDibHeader(rows), bits = SmallDibBits();
        // Record 81 is a stretched DIB. Its fixed part takes 80 bytes, so the header starts at
        // offset 80 and the bits at 120, both counted from the start of the record; the record is
        // 80 + 40 + 16 = 136 bytes long. A field added here would shift all these numbers.
        PutLE(body, 81, 4);
        PutLE(body, 80 + dib.size() + bits.size(), 4);
        for (int i = 0; i < 4; ++i)
            PutLE(body, 0, 4);  // bounds
        for (int i = 0; i < 4; ++i)
            PutLE(body, 0, 4);  // dest and source origin
        PutLE(body, 2, 4);
        PutLE(body, 2, 4);
        PutLE(body, 80, 4);
        PutLE(body, dib.size(), 4);
        PutLE(body, 80 + dib.size(), 4);
        PutLE(body, bits.size(), 4);
        PutLE(body, 0, 4);           // DIB_RGB_COLORS
        PutLE(body, 0x00CC0020, 4);  // SRCCOPY
        PutLE(body, 2, 4);
        PutLE(body, 2, 4);
        body.append(dib).append(bits);
    };
    stretch();
    if (twoBitmaps)
        stretch();
    if (withLine) {
        PutLE(body, 54, 4);  // line to
        PutLE(body, 16, 4);
        PutLE(body, 5, 4);
        PutLE(body, 5, 4);
    }
    PutLE(body, 14, 4);  // end of file
    PutLE(body, 20, 4);
    PutLE(body, 0, 4);
    PutLE(body, 16, 4);
    PutLE(body, 20, 4);
    QByteArray header;
    PutLE(header, 1, 4);
    PutLE(header, 88, 4);
    header.append(QByteArray(32, '\0'));  // bounds and frame
    PutLE(header, 0x464D4520, 4);
    PutLE(header, 0x10000, 4);
    // With one bitmap and no line the body is 136 + 20 bytes, so the file size is 88 + 156 = 244.
    PutLE(header, 88 + body.size(), 4);
    // 52 bytes are written so far; zeros fill the remaining 36, so that the first record begins at
    // the declared 88.
    header.append(QByteArray(88 - header.size(), '\0'));
    return header + body;
}

// Same contents as Emf in the older format, where sizes count 16-bit words and each record begins
// with its size, then its function number.
QByteArray Wmf(bool withLine)
{
    QByteArray body;
    const QByteArray dib = SmallDibHeader() + SmallDibBits();
    // 28 bytes of fixed fields and 56 of DIB make 84 bytes, that is 42 words.
    PutLE(body, (28 + dib.size()) / 2, 4);
    PutLE(body, 0x0F43, 2);
    PutLE(body, 0x00CC0020, 4);
    PutLE(body, 0, 2);  // DIB_RGB_COLORS
    for (int i = 0; i < 8; ++i)
        PutLE(body, 2, 2);
    body.append(dib);
    if (withLine) {
        PutLE(body, 5, 4);
        PutLE(body, 0x0213, 2);
        PutLE(body, 5, 2);
        PutLE(body, 5, 2);
    }
    PutLE(body, 3, 4);
    PutLE(body, 0, 2);
    QByteArray header;
    PutLE(header, 1, 2);
    PutLE(header, 9, 2);
    PutLE(header, 0x0300, 2);
    // The file size is in words too: 18 bytes of header, 84 of bitmap record and 6 of end record
    // give 54 when there is no line. It can be computed only once the body is complete.
    PutLE(header, (18 + body.size()) / 2, 4);
    PutLE(header, 0, 2);
    PutLE(header, 64, 4);
    PutLE(header, 0, 2);
    return header + body;
}

// Records handler calls as short strings in the order they arrive. The handlers capture this, so
// an object must stay where it was built: a copy or a move would leave them writing to the old
// one.
struct TPictLog {
    TRDRTFReader reader;
    std::vector<std::string> events;
    // Result of the last Read; the tests expect 0 for a document read to its end.
    uint8_t code = 0;
    // Copied into the picture handler's inserted argument: true reports the picture as taken,
    // false as refused.
    bool insert = true;

    TPictLog()
    {
        // Fixed so that sizes in twips give known pixels: 1440 twips are one inch, 96 pixels, and
        // 720 are 48.
        reader.PixelsPerInch = 96;
        reader.OnNewText = [this](TRDRTFReader& r, const QByteArray& text, TRDRTFPosition) {
            std::string e = "t:" + text.toStdString();
            // The font and size are added only under a font override, which is how text from a
            // SYMBOL field is told from ordinary text.
            if (!r.State.Format.Char.FontNameOverride.isEmpty())
                e += "/" + r.State.Format.Char.FontNameOverride.toStdString() + "/"
                     + std::to_string(r.State.Format.Char.Size);
            events.push_back(e);
        };
        reader.OnNewPicture = [this](TRDRTFReader&, TRDRTFPicture* pic, std::unique_ptr<TGraphic>& graphic,
                                     TRDRTFPosition, const QString& fileName, bool& inserted) {
            std::string e = "pic:";
            e += graphic ? graphic->ClassName().toStdString() : "none";
            // An empty graphic gets no size, while a metafile that holds data but reports no
            // extent still shows as 0x0.
            if (graphic && !graphic->Empty())
                e += " " + std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height());
            // Pictures from a file or an import arrive without picture properties, so a missing
            // "px" part in an event shows where the picture came from.
            if (pic)
                e += " px" + std::to_string(pic->PixelWidth) + "x" + std::to_string(pic->PixelHeight);
            if (!fileName.isEmpty())
                e += " file:" + QFileInfo(fileName).fileName().toStdString();
            events.push_back(e);
            inserted = insert;
        };
    }

    // Reads the whole document from a local buffer before returning, so handlers must be set
    // beforehand. Events are appended and not cleared: a second call would add to the first one's.
    void Read(const QByteArray& rtf)
    {
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        code = reader.Read(buffer);
    }
};

QByteArray Pict(const char* props, const QByteArray& data)
{
    return QByteArray("{\\rtf1 {\\pict") + props + " " + data.toHex() + "}}";
}

// Puts "|" between events; no events give an empty string, which is what the failing cases expect.
std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v)
        s += (s.empty() ? "" : "|") + e;
    return s;
}

}  // namespace

// Each picture kind must arrive as the right graphic class with its own size and the size asked
// for by the RTF, and broken data must end the read with a code and no picture event.
TEST(RDRTFPictures, KindsBecomeTheirGraphics)
{
    const QByteArray dib = SmallDibHeader() + SmallDibBits();
    struct Case {
        const char* name;
        QByteArray rtf;
        // Goes to ExtractMetafileBitmaps: when true, a metafile that holds just one bitmap is
        // delivered as that bitmap.
        bool extract;
        uint8_t code;
        std::string events;
    };
    // The WMF case gives its size in hundredths of a millimetre: 2540 is one inch, so 96 pixels,
    // and 1270 is 48. In the split hex case both breaks fall between whole byte pairs: offset 10,
    // and offset 30 of the string already lengthened by 2. The truncated case ends inside its
    // groups and expects 3, where bad picture data gives 10.
    const std::vector<Case> cases = {
        {"dib", Pict("\\dibitmap0\\picw2\\pich2", dib), true, 0, "pic:TBitmap 2x2 px0x0"},
        {"png", Pict("\\pngblip\\picwgoal1440\\pichgoal720", RTFTestImageBytes(3, 2)), true, 0,
         "pic:TBitmap 3x2 px96x48"},
        {"jpeg", Pict("\\jpegblip", RTFTestImageBytes(4, 4, Qt::blue, "JPEG")), true, 0, "pic:TJPEGImage 4x4 px0x0"},
        {"wbitmap", Pict("\\wbitmap0\\picw2\\pich2\\wbmbitspixel1\\wbmwidthbytes2", QByteArray::fromHex("8000c000")),
         true, 0, "pic:TBitmap 2x2 px0x0"},
        {"emf one bitmap", Pict("\\emfblip", Emf(false)), true, 0, "pic:TBitmap 2x2 px0x0"},
        {"emf kept", Pict("\\emfblip", Emf(false)), false, 0, "pic:TMetafile 0x0 px0x0"},
        {"emf with a line", Pict("\\emfblip", Emf(true)), true, 0, "pic:TMetafile 0x0 px0x0"},
        {"emf two bitmaps", Pict("\\emfblip", Emf(false, true)), true, 0, "pic:TMetafile 0x0 px0x0"},
        // A bitmap whose rows its bits do not hold stays in its metafile.
        {"emf bitmap of more rows than its bits", Pict("\\emfblip", Emf(false, false, 3)), true, 0,
         "pic:TMetafile 0x0 px0x0"},
        {"emf bitmap of 4,194,308 rows", Pict("\\emfblip", Emf(false, false, 4194308)), true, 0,
         "pic:TMetafile 0x0 px0x0"},
        {"dib of more rows than its bits", Pict("\\dibitmap0", SmallDibHeader(3) + SmallDibBits()), true, 10, ""},
        {"wmf one bitmap", Pict("\\wmetafile8\\picw2540\\pich1270", Wmf(false)), true, 0, "pic:TBitmap 2x2 px96x48"},
        {"wmf with a line", Pict("\\wmetafile8", Wmf(true)), true, 0, "pic:TMetafile 0x0 px0x0"},
        {"bad wmf header", Pict("\\wmetafile8", QByteArray(40, 'x')), true, 10, ""},
        {"mac pict", Pict("\\macpict", QByteArray("abc")), true, 0, "pic:none px0x0"},
        {"bad png", Pict("\\pngblip", QByteArray("\x89PNG", 4)), true, 10, ""},
        // goal sizes out of range fall back to the graphic's own
        {"huge goal", Pict("\\pngblip\\picwgoal2000000000\\pichgoal-5", RTFTestImageBytes(3, 2)), true, 0, "pic:TBitmap 3x2 px0x0"},
        {"wbitmap 1e9 x 1e9", Pict("\\wbitmap0\\picw1000000000\\pich1000000000\\wbmbitspixel24", QByteArray(16, 'a')),
         true, 10, ""},
        {"wbitmap short data", Pict("\\wbitmap0\\picw100\\pich100\\wbmbitspixel24", QByteArray(16, 'a')), true, 10, ""},
        {"binary data", "{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(RTFTestImageBytes(3, 2).size()) + " " + RTFTestImageBytes(3, 2) + "}}", true,
         0, "pic:TBitmap 3x2 px0x0"},
        {"hex split by spaces and line breaks",
         "{\\rtf1 {\\pict\\jpegblip " + RTFTestImageBytes(4, 4, Qt::blue, "JPEG").toHex().insert(10, "\r\n").insert(30, " ") + "}}", true, 0,
         "pic:TJPEGImage 4x4 px0x0"},
        {"nested pict", "{\\rtf1 {\\pict\\pngblip {\\pict 00}}}", true, 10, ""},
        {"truncated hex", "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a", true, 3, ""},
    };
    for (const auto& c : cases) {
        // A new log per case, so that neither reader state nor events carry over from a case that
        // failed halfway.
        TPictLog log;
        log.reader.ExtractMetafileBitmaps = c.extract;
        log.Read(c.rtf);
        EXPECT_EQ(log.code, c.code) << c.name;
        EXPECT_EQ(Join(log.events), c.events) << c.name;
    }
}

// The scale is a percentage of the picture's pixel size, or of the graphic's own size when the
// picture gives none.
TEST(RDRTFPictures, DisplaySizeFallsBackOutsideRange)
{
    TRDRTFPicture pic;
    pic.PixelWidth = 200;
    pic.ScaleX = 50;
    // 200 * 50 / 100 = 100; the graphic's 30 is not used.
    EXPECT_EQ(RTFPictureDisplayWidth(pic, 30), 100);
    pic.ScaleX = 2000000000;
    // 200 * 2000000000 / 100 is 4,000,000,000, more than an int holds, so the graphic's width
    // comes back unscaled.
    EXPECT_EQ(RTFPictureDisplayWidth(pic, 30), 30);
    pic.PixelHeight = 0;
    pic.ScaleY = 200;
    // No pixel height, so the graphic's 40 is scaled: 40 * 200 / 100 = 80.
    EXPECT_EQ(RTFPictureDisplayHeight(pic, 40), 80);
    pic.ScaleY = -100;
    EXPECT_EQ(RTFPictureDisplayHeight(pic, 40), 40);
}

// The text in \nonshppict stands in for the shape picture, so it may appear only when the handler
// refused the picture. The "x" after both groups shows that normal reading resumes either way.
TEST(RDRTFPictures, ShapePictureSuppressesAlternative)
{
    const QByteArray rtf = "{\\rtf1 {\\*\\shppict {\\pict\\pngblip " + RTFTestImageBytes(3, 2).toHex() + "}}{\\nonshppict alt}x}";
    for (bool insert : {true, false}) {
        TPictLog log;
        log.insert = insert;
        log.Read(rtf);
        EXPECT_EQ(log.code, 0);
        EXPECT_EQ(Join(log.events), insert ? "pic:TBitmap 3x2 px0x0|t:x" : "pic:TBitmap 3x2 px0x0|t:alt|t:x");
    }
}

TEST(RDRTFPictures, BinaryBytesOutsidePicturesAreNotText)
{
    TPictLog log;
    // With no picture handler the reader must still consume the picture's bytes; "xyz" must not
    // reach the text.
    log.reader.OnNewPicture = nullptr;
    log.Read("{\\rtf1 a{\\pict\\bin3 xyz}b\\bin2 cdef}");
    EXPECT_EQ(log.code, 0);
    // After "\bin2 " exactly two bytes, "cd", are skipped. The run around them is not broken, so
    // "b" and "ef" arrive as one event.
    EXPECT_EQ(Join(log.events), "t:a|t:bef");
}

// A field's picture file is used only when it can be read from below BasePath. In the other cases
// the embedded result takes its place and the read still returns 0.
TEST(RDRTFFields, IncludePictureStaysInsideBaseFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path() + "/base";
    ASSERT_TRUE(QDir().mkpath(base + "/sub"));
    // ASSERT_TRUE here leaves only the lambda; the test itself goes on after a failed write.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(base + "/sub/pic.png", RTFTestImageBytes(3, 2));
    write(base + "/sub/a b.jpg", RTFTestImageBytes(4, 4, Qt::blue, "JPEG"));
    write(root.path() + "/outside.png", RTFTestImageBytes(3, 2));
    // A JPEG, while pic.png loads as TBitmap, so the class in the event mostly tells which source
    // was used; the JPEG file is told apart by its "file:" part.
    const QByteArray embedded = "{\\pict\\jpegblip " + RTFTestImageBytes(4, 4, Qt::blue, "JPEG").toHex() + "}";
    auto field = [&](const QByteArray& instruction) {
        return "{\\rtf1 {\\field{\\*\\fldinst {" + instruction + "}}{\\fldrslt " + embedded + "}}}";
    };
    struct Case {
        const char* name;
        QString basePath;
        QByteArray rtf;
        std::string events;
    };
    // Backslashes are halved three times: eight in the C++ source are four in the RTF, two in the
    // instruction and one in the file name. Names are logged as the field wrote them, so "%20"
    // stays although the file opened has a space. The "outside" path leads to a file that does
    // exist, so its fallback comes from the location and not from a missing file.
    const std::vector<Case> cases = {
        {"present", base, field("INCLUDEPICTURE \\\\d \"sub/pic.png\""), "pic:TBitmap 3x2 file:pic.png"},
        {"missing", base, field("INCLUDEPICTURE \"sub/none.png\""), "pic:TJPEGImage 4x4 px0x0"},
        {"with %20", base + "/", field("INCLUDEPICTURE \"sub/a%20b.jpg\""), "pic:TJPEGImage 4x4 file:a%20b.jpg"},
        {"import", base, field("IMPORT sub\\\\\\\\pic.png"), "pic:TBitmap 3x2 file:sub\\pic.png"},
        {"no base path", QString(), field("INCLUDEPICTURE \"sub/pic.png\""), "pic:TJPEGImage 4x4 px0x0"},
        {"outside", base + "/sub", field("INCLUDEPICTURE \"../../outside.png\""), "pic:TJPEGImage 4x4 px0x0"},
        {"etc passwd", base, field("INCLUDEPICTURE \"../../etc/passwd\""), "pic:TJPEGImage 4x4 px0x0"},
        {"dev zero", base, field("INCLUDEPICTURE \"/dev/zero\""), "pic:TJPEGImage 4x4 px0x0"},
        {"absolute dev zero", "/dev", field("INCLUDEPICTURE \"zero\""), "pic:TJPEGImage 4x4 px0x0"},
    };
    for (const auto& c : cases) {
        TPictLog log;
        log.reader.BasePath = c.basePath;
        log.Read(c.rtf);
        EXPECT_EQ(log.code, 0) << c.name;
        EXPECT_EQ(Join(log.events), c.events) << c.name;
    }
}

// A sequence field goes to OnNewSeq as name, number type, restart flag and start value, and its
// stored result "RES" is dropped. A symbol comes as text in the named font, and its result is
// still read.
TEST(RDRTFFields, SeqAndSymbol)
{
    struct Case {
        const char* name;
        QByteArray instruction;
        uint8_t code;
        std::string events;
    };
    // "\r 3" gives restart 1 and start 3, while "\r x" is no number and leaves both 0. Code 183 is
    // the byte B7. A symbol code or size that is not a number stops the read with 9, so the
    // closing "b" never arrives.
    const std::vector<Case> cases = {
        {"seq roman restart", "SEQ Figure \\\\* ROMAN \\\\r 3", 0, "t:a|seq:Figure 4 1 3|t:b"},
        {"seq alphabetic", "{\\i SEQ} Table \\\\* alphabetic", 0, "t:a|seq:Table 1 0 0|t:b"},
        {"seq plain", "SEQ \"My list\" \\\\r x", 0, "t:a|seq:My list 0 0 0|t:b"},
        {"symbol", "SYMBOL 183 \\\\f \"Symbol\" \\\\s 10", 0, "t:a|t:\xB7/Symbol/10|t:RES|t:b"},
        {"symbol bad code", "SYMBOL x8 \\\\f \"Symbol\" \\\\s 10", 9, "t:a"},
        {"symbol bad size", "SYMBOL 183 \\\\f \"Symbol\" \\\\s big", 9, "t:a"},
    };
    for (const auto& c : cases) {
        TPictLog log;
        log.reader.OnNewSeq = [&log](TRDRTFReader&, TRDRTFPosition, const QByteArray& name, TRDRTFSeqType type,
                                     bool reset, int start) {
            log.events.push_back("seq:" + name.toStdString() + " " + std::to_string(type) + " "
                                 + std::to_string(reset) + " " + std::to_string(start));
        };
        log.Read("{\\rtf1 a{\\field{\\*\\fldinst " + c.instruction + "}{\\fldrslt RES}}b}");
        EXPECT_EQ(log.code, c.code) << c.name;
        EXPECT_EQ(Join(log.events), c.events) << c.name;
    }
}

// The object's hex data must reach the handler decoded, and the text of its result may follow only
// when the handler did not take the object.
TEST(RDRTFObjects, ObjectDataAndResult)
{
    for (bool insert : {true, false}) {
        TPictLog log;
        QByteArray data;
        // Starts at -1 because the expected kind is 0; a handler that was not called would
        // otherwise go unnoticed.
        int kind = -1;
        log.reader.OnNewObject = [&](TRDRTFReader&, TRDRTFObject& object, TRDRTFPosition, bool& inserted) {
            data = object.ObjData;
            kind = object.ObjKind;
            inserted = insert;
        };
        log.Read("{\\rtf1 {\\object\\objemb\\objw100{\\*\\objdata 0102ff}{\\result shown}}}");
        EXPECT_EQ(log.code, 0);
        EXPECT_EQ(data, QByteArray::fromHex("0102ff"));
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(Join(log.events), insert ? "" : "t:shown");
    }
    TPictLog bad;
    bad.reader.OnNewObject = [](TRDRTFReader&, TRDRTFObject&, TRDRTFPosition, bool&) {};
    bad.Read("{\\rtf1 {\\object{\\*\\objdata 01zz}}}");
    // "zz" is not hex, which gives the same code as broken picture data.
    EXPECT_EQ(bad.code, 10);
}

TEST(RDRTFFields, ImportedPictureMarkedInvalidIsDeliveredLast)
{
    // A graphic the handler marks invalid waits: an embedded picture of the
    // result goes first and, when taken, the waiting one is dropped;
    // otherwise it comes with the embedded one, or at the end of the field,
    // seen inside the enclosing hyperlink.
    const std::string include = "INCLUDEPICTURE \"http://h/p.png\"";
    struct Case {
        const char* name;
        QByteArray result;
        bool insert;
        std::string events;
    };
    const QByteArray embedded = "{\\pict\\jpegblip " + RTFTestImageBytes(4, 4, Qt::blue, "JPEG").toHex() + "}";
    // The instruction in each event shows when the delivery took place. With plain text as result
    // the waiting bitmap comes once the inner field is closed, when HYPERLINK is current again;
    // beside a refused JPEG it comes while INCLUDEPICTURE is still open.
    const std::vector<Case> cases = {
        {"no embedded picture", "x", true, "t:x|pic:TBitmap 3x2 in HYPERLINK \"u\""},
        {"embedded taken", embedded, true, "pic:TJPEGImage 4x4 px0x0 in " + include},
        {"embedded refused", embedded, false,
         "pic:TJPEGImage 4x4 px0x0 in " + include + "|pic:TBitmap 3x2 in " + include},
    };
    for (const auto& c : cases) {
        TPictLog log;
        std::vector<QString> locations;
        log.reader.OnImportPicture = [&](TRDRTFReader&, const QString& location, std::unique_ptr<TGraphic>& graphic,
                                         bool& invalid) {
            locations.push_back(location);
            graphic = std::make_unique<TBitmapGraphic>();
            graphic->Assign(QImage::fromData(RTFTestImageBytes(3, 2)));
            invalid = true;
        };
        // Copied before the handler is replaced, so that the new one can call the logging one
        // instead of itself. It relies on that call adding an event, since back() needs one to
        // extend.
        auto inner = log.reader.OnNewPicture;
        log.reader.OnNewPicture = [&](TRDRTFReader& r, TRDRTFPicture* pic, std::unique_ptr<TGraphic>& graphic,
                                      TRDRTFPosition p, const QString& fileName, bool& inserted) {
            inner(r, pic, graphic, p, fileName, inserted);
            log.events.back() += " in " + r.State.FieldInstruction.toStdString();
        };
        log.insert = c.insert;
        log.Read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt {\\field{\\*\\fldinst INCLUDEPICTURE "
                 "\"http://h/p.png\"}{\\fldrslt "
                 + c.result + "}}}}}");
        EXPECT_EQ(log.code, 0) << c.name;
        EXPECT_EQ(Join(log.events), c.events) << c.name;
        // One field must ask for its location once, even though the picture is delivered later.
        ASSERT_EQ(locations.size(), 1u) << c.name;
        EXPECT_EQ(locations[0], QStringLiteral("http://h/p.png")) << c.name;
    }
}

TEST(RDRTFPictures, LargeHexPictureCrossesBlocksIntact)
{
    // 200 x 200 at 24 bits: 120,000 bytes, more than one decode buffer and
    // many input blocks; each pixel carries its own position.
    const int side = 200;
    QByteArray bits;
    // Coordinates are stored as single bytes, so side must not exceed 256 or positions would
    // repeat.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            bits.append(static_cast<char>(x)).append(static_cast<char>(y)).append(static_cast<char>(x ^ y));
    TPictLog log;
    QImage image;
    log.reader.OnNewPicture = [&](TRDRTFReader&, TRDRTFPicture*, std::unique_ptr<TGraphic>& graphic, TRDRTFPosition,
                                  const QString&, bool&) { image = graphic ? graphic->Image() : QImage(); };
    // 600 bytes per row are 200 pixels of 3 bytes with no padding. The line break ends the last
    // keyword, so its number cannot run into the hex digits.
    log.Read("{\\rtf1 {\\pict\\wbitmap0\\picw200\\pich200\\wbmbitspixel24\\wbmwidthbytes600\n" + bits.toHex() + "}}");
    ASSERT_EQ(log.code, 0);
    ASSERT_EQ(image.size(), QSize(side, side));
    // The bytes of a pixel are blue, green, red, so x returns as blue and x ^ y as red: at x 199,
    // y 137 the colour is qRgb(78, 137, 199). A lost or doubled byte would shift every later
    // pixel.
    for (int y : {0, 1, 99, 137, 199})
        for (int x : {0, 5, 100, 199})
            EXPECT_EQ(image.pixel(x, y), qRgb(x ^ y, y, x)) << x << "," << y;
}
