// Picture, hot picture, bullet and hotspot items: RDF records in both forms,
// damaged and hostile data, HTML attributes, RTF forms and painting.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include "Graphics.h"
#include "RDDocTestSupport.h"
#include "RDPictureTestSupport.h"
#include "RDFTestIO.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "items/RDPictureItems.h"
#include "document/RDTextItems.h"

namespace {

// A test document that plays the host program's part: it supplies image lists by tag when a file
// is read and takes over the saving of images for HTML, counting them.
class TPictureDoc : public TTestRDData {
public:
    using TTestRDData::TTestRDData;
    // Holds bare pointers keyed by tag; the lists belong to the tests.
    std::map<int, TImageList*> Lists;
    int SavedImages = 0;
    void* DoRDFImageListNeeded(int tag) override
    {
        auto it = Lists.find(tag);
        // An unknown tag gives null, and the reader then has no list to check an image index
        // against.
        return it == Lists.end() ? nullptr : it->second;
    }
    void DoSaveImage2(const QImage&, TRDSaveFormat, const QString&, const QString&, int& no, QString& location,
                      bool& doDefault) override
    {
        ++SavedImages;
        // Raises the caller's counter before using it, so a count of 0 gives "img1.png", the name
        // the expected HTML tags contain.
        location = QStringLiteral("img%1.png").arg(++no);
        // Tells the caller that the image has been dealt with, so that the default saving is
        // skipped.
        doDefault = false;
    }
};

class PictureItemsTest : public ::testing::Test {
protected:
    PictureItemsTest()
    {
        Sheet.ParaStyles()[0]->DefStyleNo = -1;
        // Two images make 0 and 1 the valid indexes; the record cases use 5 and 9 as too large.
        List.Add(QImage(16, 16, QImage::Format_RGB32));
        List.Add(QImage(16, 16, QImage::Format_RGB32));
        // The tag and the key below must agree: a record stores the number 7, and reading turns it
        // back into this list through DoRDFImageListNeeded.
        List.Tag = 7;
        Doc.Lists[7] = &List;
    }
    TTestStyleSheet Sheet;
    TPictureDoc Doc{&Sheet};
    TImageList List{16, 16};

    TRDGraphicItemInfo* AddPicture(std::unique_ptr<TGraphic> graphic, int styleNo = -3)
    {
        auto item = CreateItemByStyleNo(styleNo, &Doc);
        // The cast is unchecked, so styleNo must name a picture kind, such as -3 or the hot
        // picture's -10.
        auto* picture = static_cast<TRDGraphicItemInfo*>(item.get());
        picture->Image = std::move(graphic);
        // The document owns the item from here; the returned pointer lives as long as the item
        // stays in it.
        Doc.AddItem("pic", item.release());
        return picture;
    }
};

// Every picture kind in hex and in binary blocks: the bytes read come back
// unchanged, and writing the read document again gives the same file.
TEST_F(PictureItemsTest, PicturesWriteTheirOwnBytesInBothForms)
{
    const QByteArray bmp = Encoded("BMP", Qt::red);
    const QByteArray jpeg = Encoded("JPEG", Qt::blue, 8, 8);
    // These bytes are no real metafile. It is enough that they come back exactly as they went in.
    QByteArray wmf(40, '\x01');
    for (TRDFOptions form : {TRDFOptions(0), TRDFOptions(rdfoSaveBinary)}) {
        // A new document for each form, so that nothing of the hex pass reaches the binary one.
        TPictureDoc doc(&Sheet);
        doc.Lists[7] = &List;
        doc.RDFOptions = rdfoSavePicturesBody | form;
        doc.AddTextRawNoTag("text", 0, 0);
        auto add = [&](std::unique_ptr<TGraphic> g, int kind) {
            auto item = CreateItemByStyleNo(kind, &doc);
            static_cast<TRDGraphicItemInfo*>(item.get())->Image = std::move(g);
            static_cast<TRDGraphicItemInfo*>(item.get())->Alt = QStringLiteral("alt text");
            // Keeps the pictures in the paragraph opened by the text item.
            item->SetContinuesPara(true);
            doc.AddItem("p", item.release());
        };
        add(Graphic<TBitmapGraphic>(bmp), -3);
        add(Graphic<TJPEGImage>(jpeg), -10);
        add(Graphic<TMetafile>(wmf), -3);
        auto bullet = CreateItemByStyleNo(-6, &doc);
        static_cast<TRDBulletItemInfo*>(bullet.get())->ImageList = &List;
        static_cast<TRDBulletItemInfo*>(bullet.get())->ImageIndex = 1;
        doc.AddItem("b", bullet.release());
        auto hotspot = CreateItemByStyleNo(-4, &doc);
        auto* hs = static_cast<TRDHotspotItemInfo*>(hotspot.get());
        hs->ImageList = &List;
        hs->HoverImageIndex = 1;
        doc.AddItem("h", hotspot.release());

        const QByteArray first = Save(doc);
        TPictureDoc read(&Sheet);
        read.Lists[7] = &List;
        read.RDFOptions = doc.RDFOptions;
        ASSERT_TRUE(Load(read, first)) << form << first.left(300).constData();
        ASSERT_EQ(read.ItemCount(), 6);
        EXPECT_EQ(read.Warnings, 0);
        auto* p1 = dynamic_cast<TRDGraphicItemInfo*>(read.ItemAt(1));
        ASSERT_NE(p1, nullptr);
        // Compares the graphic's own encoded bytes: a picture decoded and encoded again could look
        // the same and still fail here.
        EXPECT_EQ(p1->Image->SaveToStream(), bmp);
        EXPECT_EQ(p1->Alt, QStringLiteral("alt text"));
        EXPECT_EQ(p1->GetImageWidth(), 4);
        auto* p2 = dynamic_cast<TRDHotGraphicItemInfo*>(read.ItemAt(2));
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ(p2->Image->SaveToStream(), jpeg);
        EXPECT_TRUE(p2->GetBoolValueEx(5, &Sheet));
        EXPECT_EQ(static_cast<TRDGraphicItemInfo*>(read.ItemAt(3))->Image->SaveToStream(), wmf);
        EXPECT_EQ(static_cast<TRDBulletItemInfo*>(read.ItemAt(4))->ImageIndex, 1);
        EXPECT_EQ(static_cast<TRDHotspotItemInfo*>(read.ItemAt(5))->HoverImageIndex, 1);
        // Saving what was read must give the same file, which also covers the fields not checked
        // one by one above.
        EXPECT_EQ(Save(read), first);
    }
}

TEST_F(PictureItemsTest, RecordsWithoutBodiesHoldNameAndProperties)
{
    // The options do not ask for picture bodies, so the record carries 1 as its fifth number and
    // has neither a class name nor data.
    auto* picture = AddPicture(Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red)));
    picture->ImageWidth = 20;
    picture->Resizable = false;
    picture->FileName = QStringLiteral("a.bmp");
    // The count 4 covers the name and the three properties set above; properties left alone are
    // not written.
    EXPECT_EQ(Save(Doc), QByteArray("-8 1 3\r\n-3 4 0 0 1 0 0\r\npic\r\nresizable=0\r\nwidth=20\r\nfilename=a.bmp\r\n"));
}

// The bitmap resource of that name taken away for a test's time, as in a
// program that registers none of the program's pictures.
class TWithoutBitmapResource {
public:
    explicit TWithoutBitmapResource(const QString& name) : FName(name)
    {
        // The image has to be fetched before the name is unregistered, since it can't be loaded
        // afterwards.
        FHad = BitmapResourceExists(name);
        if (FHad)
            FImage = LoadBitmapResource(name);
        UnregisterBitmapResource(name);
    }
    ~TWithoutBitmapResource()
    {
        // Puts the resource back only if it was there at the start. The lambda captures its own
        // copy of the image because FImage dies with this object, while the registration lives on.
        if (FHad)
            RegisterBitmapResource(FName, [image = FImage] { return image; });
    }
    // Copies are ruled out because each one would register the resource again when destroyed.
    TWithoutBitmapResource(const TWithoutBitmapResource&) = delete;
    TWithoutBitmapResource& operator=(const TWithoutBitmapResource&) = delete;

private:
    QString FName;
    bool FHad = false;
    QImage FImage;
};

// A picture item that names no picture (a fuzz finding), in a program
// without the bad-picture bitmap: every save writes the whole item, which
// loads back and saves again to the same bytes.
TEST_F(PictureItemsTest, APictureWithoutItsGraphicSavesWholeWithoutTheProgramsPictures)
{
    QFile file(QStringLiteral(RDF_FIXTURES "/picture-name-only.rdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray fixture = file.readAll();
    const TWithoutBitmapResource noPictures(QStringLiteral("RD_BAD_PICTURE"));
    // The three ways to save a picture: body as hex, body as a binary block, and no body at all.
    for (const TRDFOptions options : {TRDFOptions(rdfoSavePicturesBody), TRDFOptions(rdfoSavePicturesBody | rdfoSaveBinary), TRDFOptions(0)}) {
        SCOPED_TRACE(options);
        TTestStyleSheet sheet;
        sheet.ParaStyles()[0]->DefStyleNo = -1;
        TPictureDoc doc(&sheet);
        doc.RDFOptions = options;
        ASSERT_TRUE(Load(doc, fixture));
        ASSERT_EQ(doc.ItemCount(), 1);
        ASSERT_NE(dynamic_cast<TRDGraphicItemInfo*>(doc.ItemAt(0)), nullptr);
        const QByteArray saved = Save(doc);
        TTestStyleSheet sheet2;
        sheet2.ParaStyles()[0]->DefStyleNo = -1;
        // The saved bytes are read with a separate sheet and document, so the second save can draw
        // only on what the file holds.
        TPictureDoc back(&sheet2);
        back.RDFOptions = options;
        ASSERT_TRUE(Load(back, saved)) << saved.toHex().constData();
        ASSERT_EQ(back.ItemCount(), 1);
        EXPECT_NE(dynamic_cast<TRDGraphicItemInfo*>(back.ItemAt(0)), nullptr);
        EXPECT_EQ(Save(back), saved);
    }
    // The stand-in picture is there all the same, and something to see.
    TTestStyleSheet sheet;
    const TGraphic* invalid = nullptr;
    EXPECT_NO_THROW(invalid = sheet.InvalidPicture().Graphic());
    ASSERT_NE(invalid, nullptr);
    EXPECT_FALSE(invalid->Empty());
}

// One damaged record with what reading it must give: the result of Load, the exact warning bits,
// and whether the item ends up with an image.
struct TBadPictureCase {
    const char* Name;
    QByteArray Record;
    TRDFOptions Options;
    bool Loads;
    uint8_t Warnings;
    bool HasImage;
};

// GoogleTest picks this overload to name the parameter in its output; otherwise it would print the
// struct's raw bytes.
void PrintTo(const TBadPictureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BadPictureTest : public PictureItemsTest, public ::testing::WithParamInterface<TBadPictureCase> {};

TEST_P(BadPictureTest, FailsOrStandsInCleanly)
{
    const TBadPictureCase& c = GetParam();
    Doc.RDFOptions = c.Options;
    EXPECT_EQ(Load(Doc, c.Record), c.Loads) << c.Name;
    EXPECT_EQ(Doc.Warnings, c.Warnings) << c.Name;
    // After a failed load the content of the document is not looked at.
    if (c.Loads && Doc.ItemCount() == 1) {
        auto* picture = dynamic_cast<TRDGraphicItemInfo*>(Doc.ItemAt(0));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Image != nullptr, c.HasImage) << c.Name;
        // Image data that can't be used is replaced by the sheet's invalid picture, recognised
        // here by its bytes.
        if (c.HasImage && c.Warnings & rdfwInvalidPicture) {
            EXPECT_EQ(picture->Image->SaveToStream(), Sheet.InvalidPicture().Graphic()->SaveToStream());
        }
    }
}

QByteArray HexRecord(const QByteArray& className, const QByteArray& data)
{
    // The count 3 stands for the name, the class name and the hex line.
    return "-8 1 3\r\n-3 3 0 0 0 0 0 0\r\npic\r\n" + className + "\r\n" + data.toHex().toUpper() + "\r\n";
}

QByteArray TruncatedBmp()
{
    // The header still declares 30 by 30 pixels, while the 80 bytes left hold only a small part of
    // them.
    return Encoded("BMP", Qt::green, 30, 30).left(80);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BadPictureTest,
    ::testing::Values(
        TBadPictureCase{"unknown class stops", HexRecord("TGIFImage", "x"), 0, false, rdfwUnknownPictureFormat, false},
        TBadPictureCase{"unknown class ignored", HexRecord("TGIFImage", "x"), rdfoIgnoreUnknownPicFmt, true,
                        rdfwUnknownPictureFormat, false},
        TBadPictureCase{"data that does not decode", HexRecord("TJPEGImage", "not a jpeg"), 0, true,
                        rdfwInvalidPicture, true},
        TBadPictureCase{"declared size past the data", HexRecord("TBitmap", TruncatedBmp()), 0, true,
                        rdfwInvalidPicture, true},
        TBadPictureCase{"hex that is not hex", "-8 1 3\r\n-3 3 0 0 0 0 0 0\r\npic\r\nTBitmap\r\nZZZZ\r\n", 0, true,
                        rdfwInvalidPicture, true},
        TBadPictureCase{"binary block longer than the file",
                        QByteArray("-8 1 3\r\n-3 3 0 0 2 0 0 0\r\npic\r\nTBitmap\r\n") + QByteArray("\xff\xff\x00\x00", 4) + "ab",
                        0, false, 0, false}),
    [](const auto& info) {
        // Test names may not hold spaces, so "unknown class stops" becomes "unknown_class_stops".
        // Names must still differ after this change, or GoogleTest rejects the suite.
        std::string name = info.param.Name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct TBulletTailCase {
    const char* Record;
    TRDFOptions Options;
    bool Loads;
    uint8_t Warnings;
    int Index;
    int Hover;
};

void PrintTo(const TBulletTailCase& c, std::ostream* os)
{
    *os << QByteArray(c.Record).simplified().constData() << " options " << c.Options;
}

class BulletTailTest : public PictureItemsTest, public ::testing::WithParamInterface<TBulletTailCase> {};

TEST_P(BulletTailTest, IndexesAreCheckedAgainstTheList)
{
    const TBulletTailCase& c = GetParam();
    Doc.RDFOptions = c.Options;
    ASSERT_EQ(Load(Doc, c.Record), c.Loads) << c.Record;
    EXPECT_EQ(Doc.Warnings, c.Warnings) << c.Record;
    // Index and Hover of a failing case are placeholders and are not compared.
    if (!c.Loads)
        return;
    auto* bullet = dynamic_cast<TRDBulletItemInfo*>(Doc.ItemAt(0));
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->ImageIndex, c.Index);
    // Asks for the index under the mouse. A plain bullet answers with its normal index, and so
    // does a hotspot whose record gives no hover index.
    EXPECT_EQ(bullet->GetImageIndex(true), c.Hover);
    if (auto* hotspot = dynamic_cast<TRDHotspotItemInfo*>(bullet)) {
        EXPECT_EQ(hotspot->GetBoolValueEx(4, &Sheet), c.Index != c.Hover);
    }
}

// The numbers closing a record line are the list's tag, the image index and, for a hotspot, an
// optional hover index. With tag 7, index 5 is past the two images: it fails, or becomes 0 if the
// option allows, with the warning in both cases. Tag 99 has no list, so index 3 is kept unchecked.
// A missing index fails without a warning, and a hover index of 9 fails like a normal one.
INSTANTIATE_TEST_SUITE_P(
    Records, BulletTailTest,
    ::testing::Values(TBulletTailCase{"-8 1 3\r\n-6 1 0 0 0 0 7 1\r\nb\r\n", 0, true, 0, 1, 1},
                      TBulletTailCase{"-8 1 3\r\n-6 1 0 0 0 0 7 5\r\nb\r\n", 0, false, rdfwImageIndexTooLarge, 0, 0},
                      TBulletTailCase{"-8 1 3\r\n-6 1 0 0 0 0 7 5\r\nb\r\n", rdfoConvLargeImageIdxToZero, true,
                                      rdfwImageIndexTooLarge, 0, 0},
                      TBulletTailCase{"-8 1 3\r\n-6 1 0 0 0 0 7\r\nb\r\n", 0, false, 0, 0, 0},
                      TBulletTailCase{"-8 1 3\r\n-6 1 0 0 0 0 99 3\r\nb\r\n", 0, true, 0, 3, 3},
                      TBulletTailCase{"-8 1 3\r\n-4 1 0 0 0 0 7 1\r\nh\r\n", 0, true, 0, 1, 1},
                      TBulletTailCase{"-8 1 3\r\n-4 1 0 0 0 0 7 0 1\r\nh\r\n", 0, true, 0, 0, 1},
                      TBulletTailCase{"-8 1 3\r\n-4 1 0 0 0 0 7 0 9\r\nh\r\n", 0, false, rdfwImageIndexTooLarge, 0, 0}));

// An ImageWidth of 0 means that no width is set and the picture's own size of 4 by 3 applies.
struct THtmlSizeCase {
    int ImageWidth;
    bool NoHTMLSize;
    int SaveOptions;
    const char* Expected;
};

void PrintTo(const THtmlSizeCase& c, std::ostream* os)
{
    // The inputs too: two cases may expect the same tag.
    *os << "width " << c.ImageWidth << (c.NoHTMLSize ? ", no size" : "") << ", options " << c.SaveOptions << ": "
        << c.Expected;
}

class PictureHtmlTest : public PictureItemsTest, public ::testing::WithParamInterface<THtmlSizeCase> {};

TEST_P(PictureHtmlTest, SizeAttributes)
{
    const THtmlSizeCase& c = GetParam();
    auto* picture = AddPicture(Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red)));
    picture->Spacing = 0;
    picture->ImageWidth = c.ImageWidth;
    picture->NoHTMLSize = c.NoHTMLSize;
    TRDHTMLImageContext context;
    context.SaveOptions = c.SaveOptions;
    EXPECT_EQ(picture->SaveToHTML(&Doc, 0, context), QByteArray(c.Expected));
}

// The natural size is written only when rdhsImageSizes asks for it, and NoHTMLSize suppresses
// that. A width set on the item is written even so: 10 appears without the option and despite
// NoHTMLSize, next to the natural height 3.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureHtmlTest,
                         ::testing::Values(THtmlSizeCase{0, false, 0, "<img src=\"img1.png\">"},
                                           THtmlSizeCase{0, false, rdhsImageSizes,
                                                         "<img width=4 height=3 src=\"img1.png\">"},
                                           THtmlSizeCase{0, true, rdhsImageSizes, "<img src=\"img1.png\">"},
                                           THtmlSizeCase{10, true, 0, "<img width=10 height=3 src=\"img1.png\">"},
                                           THtmlSizeCase{0, false, rdhsBorderZero,
                                                         "<img border=0 src=\"img1.png\">"}));

TEST_F(PictureItemsTest, BulletImagesAreWrittenOncePerExport)
{
    std::vector<TRDHTMLBulletInfo> written;
    TRDHTMLImageContext context;
    // The vector remembers the bullet images written so far and so lets one export reuse them; the
    // context only points to it.
    context.Bullets = &written;
    // These items live on the stack and are never added to the document, which must not own them.
    TRDBulletItemInfo a(&Doc), b(&Doc), outside(&Doc);
    a.ImageList = b.ImageList = outside.ImageList = &List;
    // The list has two images, so index 5 has nothing to show: both exports must return nothing
    // and save no image.
    outside.ImageIndex = 5;
    const QByteArray first = a.SaveToHTML(&Doc, 0, context);
    EXPECT_EQ(b.SaveToHTML(&Doc, 1, context), first);
    EXPECT_EQ(Doc.SavedImages, 1);
    EXPECT_EQ(outside.SaveToHTML(&Doc, 2, context), QByteArray());
    EXPECT_EQ(outside.SaveRTF(&Doc), QByteArray());
    // The background colour is part of what identifies a written image, so the same bullet on red
    // needs a second file.
    context.BackColor = clRed;
    a.SaveToHTML(&Doc, 0, context);
    EXPECT_EQ(Doc.SavedImages, 2);
}

TEST_F(PictureItemsTest, RTFForms)
{
    const auto bmp = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    const QByteArray dib = SavePictureToRTF(bmp.get(), 8, nullptr, 0, 0, 15);
    // Traced from a 4 by 3 bitmap: a wanted width of 8 gives a scale of 200 percent, a row of 4
    // pixels at 4 bytes is 16 bytes, and at 15 twips per pixel the goal size is 60 by 45.
    EXPECT_TRUE(dib.startsWith("{\\pict\\picscalex200\\dibitmap0\\wbmwidthbytes16\\picw4\\pich3\\picwgoal60\\pichgoal45 "))
        << dib.left(100).constData();
    EXPECT_TRUE(dib.endsWith('}'));

    QByteArray emf(48, '\0');
    // A first record of type 1 and the signature " EMF" at offset 40 mark the data as an enhanced
    // metafile; the rest may stay zero.
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const auto metafile = Graphic<TMetafile>(emf);
    // The option to save as WMF makes no difference for this graphic: \emfblip is written either
    // way.
    for (TRDRTFOptions options : {TRDRTFOptions(0), rdrtfSaveEMFAsWMF})
        EXPECT_TRUE(SavePictureToRTF(metafile.get(), 0, nullptr, options, 0, 15).startsWith("{\\pict\\emfblip"));

    const auto jpeg = Graphic<TJPEGImage>(Encoded("JPEG", Qt::blue));
    EXPECT_TRUE(SavePictureToRTF(jpeg.get(), 0, nullptr, rdrtfSaveJpegAsJpeg, 0, 15).startsWith("{\\pict\\jpegblip"));
    // Without the JPEG option the picture is decoded and written as a bitmap.
    EXPECT_TRUE(SavePictureToRTF(jpeg.get(), 0, nullptr, 0, 0, 15).startsWith("{\\pict\\dibitmap0"));
    const QByteArray binary = SavePictureToRTF(jpeg.get(), 0, nullptr, rdrtfSaveJpegAsJpeg | rdrtfSavePicturesBinary, 0, 15);
    // The number after \bin counts the raw bytes that follow, and the single space after it is a
    // delimiter outside that count.
    EXPECT_TRUE(binary.contains("{\\bin" + QByteArray::number(jpeg->SaveToStream().size()) + ' '));
    EXPECT_EQ(SavePictureToRTF(nullptr, 0, nullptr, 0, 0, 15), QByteArray());
}

TEST_F(PictureItemsTest, SelectedBulletIsBlendedWithTheSelectionColour)
{
    TImageList list(4, 4);
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    list.Add(white);
    TRDBulletItemInfo bullet(&Doc);
    bullet.ImageList = &list;
    // A TColor holds blue in its high byte and red in its low byte, the reverse of the usual RGB
    // notation.
    Sheet.SelColor = 0xFF0000;  // blue
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The inner block ends the canvas and then the painter before any pixel of the image is
        // read.
        QPainter painter(&target);
        TCanvas canvas(painter);
        bullet.Paint(canvas, 0, 0, 0, &Sheet);
        // At x = 5 the second bullet covers columns 5 to 8, clear of the first one in 0 to 3; the
        // pixels tested at 2 and 7 lie inside each.
        bullet.Paint(canvas, 5, 0, rdisSelected | rdisControlFocused, &Sheet);
    }
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::white));
    const QColor blended = target.pixelColor(7, 2);
    // Half white and half blue gives red (255 + 0) / 2 = 127 and leaves blue at 255; the tolerance
    // of 2 allows for rounding.
    EXPECT_NEAR(blended.red(), 127, 2);
    EXPECT_NEAR(blended.blue(), 255, 2);
    // The list has one image, so index 3 must paint nothing and leave the black target as it was.
    bullet.ImageIndex = 3;
    QImage untouched(10, 10, QImage::Format_RGB32);
    untouched.fill(Qt::black);
    {
        QPainter painter(&untouched);
        TCanvas canvas(painter);
        bullet.Paint(canvas, 0, 0, 0, &Sheet);
    }
    EXPECT_EQ(untouched.pixelColor(2, 2), QColor(Qt::black));
}

}  // namespace
