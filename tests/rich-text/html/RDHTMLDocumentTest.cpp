// The document HTML writers on documents of text, lists, pictures, notes and
// a background, without tables.

#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "Pictures.h"
#include "RDHTMLTestSupport.h"
#include "RDSeqTestSupport.h"
#include "document/RDBack.h"
#include "document/RDTextItems.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDListStyles.h"

// Writes one document twice, body only: the run without CSS is checked for checkpoint anchors and
// the empty paragraph, the run with CSS for span merging and the list marker.
TEST(RDHTMLDocument, ParagraphsSpansAnchorsAndLists)
{
    THtmlwSheet sheet;
    sheet.ListStyles().Add();  // a list style without levels
    THtmlwDoc doc(&sheet);
    for (int i = 0; i < 3; ++i) {
        // The checkpoint is set before the text it belongs to and is picked up by the next item
        // added, so the three passes give anchors numbered 0 to 2.
        doc.SetPendingCheckpoint({}, false, TRDTag());
        doc.AddTextConverted(QByteArray("p") + char('0' + i), 0, 0, TRDTag());
    }
    doc.AddTextConverted({}, 0, 0, TRDTag());  // an empty paragraph
    // Paragraph number 0 starts a new paragraph and -1 continues the current line, so "x" and "y"
    // are neighbours in text style 1 and should come out as a single rdts1 span.
    doc.AddTextConverted("x", 1, 0, TRDTag());
    doc.AddTextConverted("y", 1, -1, TRDTag());
    // The marker refers to list style 0, level 0, but that style has no levels. The document takes
    // ownership of the released item.
    doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 1, false).release());
    doc.AddTextConverted("item", 0, -1, TRDTag());
    doc.AddTextConverted("after", 0, 0, TRDTag());

    const QByteArray plain = HtmlwWrite(doc, rdhsOnlyBody, false);
    for (const char* anchor : {"<a name=RichDocCheckpoint0></a>", "<a name=RichDocCheckpoint1></a>",
                               "<a name=RichDocCheckpoint2></a>"})
        EXPECT_TRUE(plain.contains(anchor)) << plain.constData();
    EXPECT_TRUE(plain.contains("<div><br></div>")) << plain.constData();

    const QByteArray css = HtmlwWrite(doc, rdhsOnlyBody, true);
    // Two adjacent items of one style in one line share one span.
    EXPECT_TRUE(css.contains("<span class=\"rdts1\">xy</span>")) << css.constData();
    // The marker without a level opens a p element that is closed again.
    const qsizetype item = css.indexOf("item");
    // A missing text gives -1, which would make the position searches below meaningless, so the
    // test stops here.
    ASSERT_GE(item, 0);
    // Both searches run backwards from the item text. They agree only if the nearest tag starting
    // with "<p" is a bare "<p>"; one with attributes would move the second index further right.
    EXPECT_EQ(css.lastIndexOf("<p>", item), css.lastIndexOf("<p", item)) << css.constData();
    EXPECT_GT(css.indexOf("</p>", item), item);
    EXPECT_FALSE(css.contains("<li"));
}

TEST(RDHTMLDocument, TiledAndScrolledBackground)
{
    THtmlwSheet sheet;
    THtmlwDoc doc(&sheet);
    doc.AddTextConverted("a", 0, 0, TRDTag());
    // The folder and the images written into it are removed when this object goes out of scope.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TRDBackground background(true);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->Assign(image);
    background.AssignImage(std::move(graphic));
    background.Style = TBackgroundStyle::bsTiledAndScrolled;
    TRDHTMLSaveParams params;
    params.Path = folder.path() + QLatin1Char('/');
    params.Background = &background;
    params.ImagesPrefix = QStringLiteral("img");
    const QByteArray plain = HtmlwWrite(doc, 0, false, &params);
    EXPECT_TRUE(plain.contains(" background=\"img1.bmp\"")) << plain.constData();
    // The bgproperties attribute is what fixes a background in plain HTML, so a scrolling one must
    // not carry it.
    EXPECT_FALSE(plain.contains("bgproperties"));
    // This second write uses the same folder and parameters, so its image gets the next number,
    // img2.bmp, instead of reusing img1.bmp.
    const QByteArray css = HtmlwWrite(doc, 0, true, &params);
    EXPECT_TRUE(css.contains("background-attachment: scroll;")) << css.constData();
    EXPECT_TRUE(css.contains("background-image: url(\"img2.bmp\");")) << css.constData();
}

// Checks the escaping by a round trip: the output must parse as XML, and the src read back must
// equal the original file name.
TEST(RDHTMLDocument, PictureFileNameIsEscapedInSrc)
{
    THtmlwSheet sheet;
    THtmlwDoc doc(&sheet);
    auto graphic = std::make_unique<TBitmapGraphic>();
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    graphic->Assign(image);
    auto picture = std::make_unique<TRDGraphicItemInfo>(&doc, std::move(graphic), TRDItemVAlign::ivaBaseline);
    picture->FileName = HtmlwHostileFile;
    doc.AddItem(QByteArray(), std::move(picture));
    for (const bool css : {false, true}) {
        TRDHTMLSaveParams params;
        params.Path = QStringLiteral("/nowhere/");
        // XHTML output is requested in both modes because the check below needs well-formed XML.
        const QByteArray html = HtmlwWrite(doc, rdhsXHTML | rdhsUseItemImageFileNames, css, &params);
        ASSERT_EQ(HtmlwXmlError(html), QString()) << html.constData();
        // Comparing with a one-element list also proves that there is exactly one img, and that
        // its src has no part of Path added.
        EXPECT_EQ(HtmlwAttrValues(html, QStringLiteral("img"), QStringLiteral("src")), QStringList{HtmlwHostileFile});
    }
}

TEST(RDHTMLDocument, NotesFollowTheBodyAfterOneRulePerKind)
{
    THtmlwSheet sheet;
    TWithSeqList<THtmlwDoc> doc(&sheet);
    doc.AddTextConverted("text", 0, 0, TRDTag());
    const char* texts[] = {"first note", "second note", "end note"};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TCustomRDNoteItemInfo> note;
        if (i < 2)
            note = TRDFootnoteItemInfo::CreateEx(&doc, 0, 0, false);
        else
            note = TRDEndnoteItemInfo::CreateEx(&doc, 0, 0, false);
        // With -1 the note's reference stays in the line of "text" instead of starting a
        // paragraph.
        note->ParaNo = -1;
        // The plain pointer is kept because release() hands the note to the document, and its text
        // is filled in only after that.
        TCustomRDNoteItemInfo* added = note.get();
        doc.AddItem(QByteArray(), note.release());
        added->NoteDocument->AddTextRawNoTag(texts[i], 0, 0);
    }
    for (const bool css : {false, true}) {
        const QByteArray html = HtmlwWrite(doc, rdhsXHTML, css);
        ASSERT_EQ(HtmlwXmlError(html), QString()) << html.constData();
        // Two footnotes and one endnote make two kinds, hence two rules and not three.
        EXPECT_EQ(html.count("<hr "), 2) << html.constData();
        const QStringList names = HtmlwAttrValues(html, QStringLiteral("a"), QStringLiteral("name"));
        const QStringList hrefs = HtmlwAttrValues(html, QStringLiteral("a"), QStringLiteral("href"));
        ASSERT_EQ(names.size(), 3) << html.constData();
        // Each reference in the text leads to its note's anchor.
        for (const QString& name : names)
            EXPECT_TRUE(hrefs.contains(QLatin1Char('#') + name)) << name.toStdString();
        // Each search starts where the previous text was found, so the notes must appear in the
        // order of the array. A missing text gives -1 and fails the comparison with the first
        // rule's position.
        qsizetype at = 0;
        for (const char* text : texts) {
            const qsizetype found = html.indexOf(text, at);
            EXPECT_GT(found, html.indexOf("<hr ")) << text;
            at = found;
        }
    }
}
