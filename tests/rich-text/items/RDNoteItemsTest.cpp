// Notes and their documents: numbering of footnotes and endnotes, note
// references, the note document's place, note records in both forms and
// notes nested without end.

#include <gtest/gtest.h>

#include <QtCore/QtEndian>

#include "RDDocTestSupport.h"
#include "RDFTestIO.h"
#include "RDMarkerTestSupport.h"
#include "items/RDNoteItems.h"
#include "RDSeqTestSupport.h"
#include "document/RDTextItems.h"

namespace {

using TNoteDoc = TWithSeqList<TWithMarkerList<TTestRDData>>;

// Shared setup for the note tests. The helpers append notes to the main document and references to
// a note's own document, and hand back plain pointers that stay valid only while the owning
// document keeps the item.
class NoteTest : public ::testing::Test {
protected:
    template <typename TNote>
    TNote* AddNote(TCustomRDData& doc, const QByteArray& text)
    {
        auto note = TNote::CreateEx(&doc, 0, 0, false);
        // The pointer is taken before release() empties the unique_ptr; from AddItem on the
        // document owns the note.
        TNote* n = note.get();
        doc.AddItem(QByteArray(), note.release());
        // With empty text nothing is added, so the note's document starts without items and a test
        // can fill it from index 0.
        if (!text.isEmpty())
            n->NoteDocument->AddTextRawNoTag(text, 0, 0);
        return n;
    }
    TRDNoteReferenceItemInfo* AddReference(TCustomRDNoteItemInfo& note)
    {
        // The reference is created for the note's document and appended there, not to the main
        // document: it shows the number of the note that encloses it.
        auto ref = TRDNoteReferenceItemInfo::CreateEx(note.NoteDocument.get(), 0);
        TRDNoteReferenceItemInfo* r = ref.get();
        note.NoteDocument->AddItem(QByteArray(), ref.release());
        return r;
    }
    static void Layout(TRDLabelItemInfo& label)
    {
        // The two output values are thrown away. Callers want the side effect: a layout pass
        // refreshes the label's stored Text and sets Measured.
        int extra = 0, descent = 0;
        label.OnDocWidthChange(600, nullptr, false, nullptr, label.Document, nullptr, extra, descent);
    }

    // Members are built in this order and destroyed in reverse, so the style sheet exists before
    // the document that points to it and outlives it.
    TTestStyleSheet Sheet;
    TNoteDoc Doc{&Sheet};
};

TEST_F(NoteTest, FootnotesAndEndnotesCountApartInTheSheetsNumbering)
{
    Sheet.FootnoteNumbering = TRDSeqType::rdseqUpperAlpha;
    Sheet.EndnoteNumbering = TRDSeqType::rdseqLowerRoman;
    // The endnote sits between the two footnotes on purpose: a shared count would make the second
    // footnote "C", while separate counts give A, B and i.
    auto* f1 = AddNote<TRDFootnoteItemInfo>(Doc, "one");
    auto* e1 = AddNote<TRDEndnoteItemInfo>(Doc, "end");
    auto* f2 = AddNote<TRDFootnoteItemInfo>(Doc, "two");
    EXPECT_EQ(f1->Text, "A");
    EXPECT_EQ(f2->Text, "B");
    EXPECT_EQ(e1->Text, "i");
    EXPECT_EQ(f1->StyleNo, FootnoteStyleNo);
    EXPECT_EQ(e1->StyleNo, EndnoteStyleNo);
    // The numbering type is the sheet's, whatever is set.
    f1->SetNumberType(TRDSeqType::rdseqDecimal);
    EXPECT_EQ(f1->GetNumberType(), TRDSeqType::rdseqUpperAlpha);
    EXPECT_EQ(FindFirstFootnote(&Doc), f1);
    // The search by style number steps over the endnote at index 1 and reports null after the last
    // footnote.
    EXPECT_EQ(FindNextNote(&Doc, f1, FootnoteStyleNo), f2);
    EXPECT_EQ(FindNextNote(&Doc, f2, FootnoteStyleNo), nullptr);
    EXPECT_EQ(FindFirstEndnote(&Doc), e1);
    // A document with no notes, and without the list wrappers of TNoteDoc, must give null as well.
    TTestRDData plain(&Sheet);
    EXPECT_EQ(FindFirstFootnote(&plain), nullptr);
}

TEST_F(NoteTest, ReferenceShowsItsNotesNumberAndFollowsItAtTheNextLayout)
{
    auto* first = AddNote<TRDFootnoteItemInfo>(Doc, "one");
    auto* second = AddNote<TRDFootnoteItemInfo>(Doc, "two ");
    TRDNoteReferenceItemInfo* ref = AddReference(*second);
    EXPECT_EQ(ref->Text, "2");
    EXPECT_EQ(ref->GetDisplayText(ref->Document, nullptr), "2");
    Layout(*ref);
    EXPECT_TRUE(ref->Measured);
    (void)first;
    // Removes one item from index 0, so `first` dangles from here on. The second note moves from 2
    // to 1.
    Doc.DeleteItemRange(0, 1);
    EXPECT_EQ(second->Text, "1");
    // The displayed text is looked up from the note at once, whereas the stored Text keeps the old
    // "2" until the next layout copies the new number into it.
    EXPECT_EQ(ref->GetDisplayText(ref->Document, nullptr), "1");
    EXPECT_EQ(ref->Text, "2");
    Layout(*ref);
    EXPECT_EQ(ref->Text, "1");
    EXPECT_TRUE(ref->Measured);
    TRDRTFExportContext rtf;
    // The RTF mark \chftn stands for an automatic note number, so the export writes no digits that
    // could go stale.
    EXPECT_EQ(ref->SaveRTF(ref->Document, 1, rtf), "\\chftn ");
}

TEST_F(NoteTest, NoteDocumentAnswersThroughTheMainDocumentAndNumbersApart)
{
    auto* note = AddNote<TRDFootnoteItemInfo>(Doc, "");
    TRDNoteData& notes = *note->NoteDocument;
    EXPECT_EQ(notes.GetRDStyle(), &Sheet);
    EXPECT_EQ(notes.GetAbsoluteRootData(), &Doc);
    EXPECT_EQ(notes.GetControlFlags(), 0x412);
    // The option is set on the main document and read through the note's document, which shows
    // that it is forwarded and not copied at creation. It is put back to 0 because the same
    // document is used below.
    Doc.Options = rdoTagsArePChars;
    EXPECT_EQ(notes.GetOptions(), rdoTagsArePChars);
    Doc.Options = 0;
    auto outside = TRDSeqItemInfo::CreateEx(&Doc, "figure", TRDSeqType::rdseqDecimal, 0, 0, false);
    TRDSeqItemInfo* o = outside.get();
    Doc.AddItem(QByteArray(), outside.release());
    // Both sequences are called "figure". If the two documents shared one list, the inner one
    // would continue the count and show 2.
    auto inside = TRDSeqItemInfo::CreateEx(&notes, "figure", TRDSeqType::rdseqDecimal, 0, 0, false);
    TRDSeqItemInfo* in = inside.get();
    notes.AddItem(QByteArray(), inside.release());
    EXPECT_EQ(o->Text, "1");
    EXPECT_EQ(in->Text, "1");
    ASSERT_TRUE(notes.GetSeqList(false));
    EXPECT_EQ(notes.GetSeqList(false)->Count(), 1);
    // The main list holds the footnote itself and the outer sequence; a leak of the inner one
    // would make it 3.
    EXPECT_EQ(Doc.GetSeqList(false)->Count(), 2);
}

TEST_F(NoteTest, CopiedNoteHasADocumentOfItsOwn)
{
    auto* note = AddNote<TRDFootnoteItemInfo>(Doc, "the note");
    // The copy is made for Doc but not added to it, so the unique_ptr remains its owner.
    std::unique_ptr<TCustomRDItemInfo> copy = CreateItemCopy(*note, &Doc, false);
    auto* c = dynamic_cast<TRDFootnoteItemInfo*>(copy.get());
    ASSERT_TRUE(c);
    ASSERT_EQ(c->NoteDocument->ItemCount(), 1);
    EXPECT_EQ(c->NoteDocument->TextOfItem(0), "the note");
    // Changing the copy and then reading the original tells a deep copy from a shared document: a
    // shared one would show "changed" in both.
    c->NoteDocument->SetTextOfItem(0, "changed");
    EXPECT_EQ(note->NoteDocument->TextOfItem(0), "the note");
}

TEST_F(NoteTest, SavingANoteDocumentWritesNoStyleTables)
{
    auto* note = AddNote<TRDFootnoteItemInfo>(Doc, "x");
    // These options ask the main document for styles and properties. The note's stream must still
    // hold just the version line, one text record and its text, since the enclosing file carries
    // the tables.
    Doc.RDFOptions = rdfoSaveTextStyles | rdfoSaveParaStyles | rdfoSaveDocProperties;
    TRDMemoryStream stream;
    ASSERT_TRUE(note->NoteDocument->SaveToMemoryStream(stream));
    EXPECT_EQ(stream.ToBytes(), "-8 1 3\r\n0 1 0 0 0 0\r\nx\r\n");
}

TEST_F(NoteTest, OutputLinksToTheNoteAndWritesItsTextInItsRTF)
{
    auto* f = AddNote<TRDFootnoteItemInfo>(Doc, "x");
    auto* e = AddNote<TRDEndnoteItemInfo>(Doc, "y");
    TRDHTMLImageContext html;
    // The link target is built from the item index passed in, the visible text from the note's own
    // number: item 1 is the first endnote, hence "#endnote1" around "i".
    EXPECT_EQ(f->SaveToHTML(&Doc, 0, html), "<a href=\"#footnote0\">1</a>");
    EXPECT_EQ(e->SaveToHTML(&Doc, 1, html), "<a href=\"#endnote1\">i</a>");
    // Asked on its own, a note writes its document with tables of its own.
    TRDRTFExportContext rtf;
    const QByteArray footnote = f->SaveRTF(&Doc, 0, rtf);
    const QByteArray endnote = e->SaveRTF(&Doc, 1, rtf);
    // In RTF an endnote is a \footnote group marked with \ftnalt. Only the start and end are
    // compared, because the tables the note writes for itself stand between them.
    EXPECT_TRUE(footnote.startsWith("\\chftn{\\footnote ")) << footnote.constData();
    EXPECT_TRUE(endnote.startsWith("\\chftn{\\footnote\\ftnalt ")) << endnote.constData();
    EXPECT_TRUE(footnote.endsWith(" x}")) << footnote.constData();
    EXPECT_TRUE(endnote.endsWith(" y}")) << endnote.constData();
}

TEST_F(NoteTest, TheRTFExportWritesEachNotesOwnDocumentInsideItsGroup)
{
    // Each note's document holds a line of a colour of its own between its texts.
    const auto addLine = [](TCustomRDData& doc, TColor color) {
        // The line is owned by the unique_ptr until AddItem takes it over.
        auto line = std::make_unique<TRDBreakItemInfo>(&doc);
        line->StyleNo = BreakStyleNo;
        line->Color = color;
        doc.AddItem(QByteArray(), line.release());
    };
    auto* f = AddNote<TRDFootnoteItemInfo>(Doc, "alpha");
    auto* e = AddNote<TRDEndnoteItemInfo>(Doc, "gamma");
    addLine(*f->NoteDocument, TColor(0x123456));
    f->NoteDocument->AddTextRawNoTag("beta", 0, 0);
    addLine(*e->NoteDocument, TColor(0x654321));

    // Each note adds what its own document needs to the export's tables.
    TRDColorList colors;
    TRDIntegerList lists;
    // The order of these calls fixes the colour indexes: the footnote's colour becomes 0 and the
    // endnote's 1, which the border marks \brdrcf0 and \brdrcf1 must repeat below.
    f->FillRTFTables(colors, &lists, &Doc);
    e->FillRTFTables(colors, &lists, &Doc);
    ASSERT_EQ(colors.Count(), 2);
    EXPECT_EQ(colors.IndexOf(TColor(0x123456)), 0);
    EXPECT_EQ(colors.IndexOf(TColor(0x654321)), 1);

    // Each note's document is written inside the note's group with the
    // export's own tables: its line refers to the export's colour.
    TRDRTFFontTable fonts;
    TRDIntegerList fontMap, firstLists;
    // The map needs one entry for each text style of the sheet; here every style maps to font 0.
    for (int i = 0; i < Sheet.TextStyles().Count(); ++i)
        fontMap.Add(0);
    TRDRTFExportContext rtf;
    // The context keeps bare pointers, so the tables are declared before it and must live as long
    // as it is used.
    rtf.Colors = &colors;
    rtf.Fonts = &fonts;
    rtf.FontMap = &fontMap;
    rtf.ListOverrides = &lists;
    rtf.FirstListOverrides = &firstLists;
    const QByteArray footnote = f->SaveRTF(&Doc, 0, rtf);
    const QByteArray endnote = e->SaveRTF(&Doc, 1, rtf);
    ASSERT_TRUE(footnote.startsWith("\\chftn{\\footnote ")) << footnote.constData();
    ASSERT_TRUE(endnote.startsWith("\\chftn{\\footnote\\ftnalt ")) << endnote.constData();
    EXPECT_TRUE(footnote.endsWith('}'));
    EXPECT_TRUE(endnote.endsWith('}'));
    // The closing backslash in the searched text ends the number, so that an index such as 10
    // can't match by its first digit.
    const qsizetype alpha = footnote.indexOf("alpha"), line = footnote.indexOf("\\brdrcf0\\"),
                    beta = footnote.indexOf("beta");
    EXPECT_GT(alpha, 0) << footnote.constData();
    // indexOf gives -1 for missing text, so these comparisons check both that each part is there
    // and that text, line and text keep their order.
    EXPECT_GT(line, alpha) << footnote.constData();
    EXPECT_GT(beta, line) << footnote.constData();
    EXPECT_FALSE(footnote.contains("gamma"));
    EXPECT_TRUE(endnote.contains("gamma")) << endnote.constData();
    EXPECT_TRUE(endnote.contains("\\brdrcf1\\")) << endnote.constData();
    EXPECT_FALSE(endnote.contains("alpha"));

    // A reference inside the note writes its mark whatever the export does.
    TRDNoteReferenceItemInfo* ref = AddReference(*f);
    EXPECT_EQ(ref->SaveRTF(f->NoteDocument.get(), 2, rtf), "\\chftn ");
}

TEST_F(NoteTest, FootnotesRestartingOnEveryPagePrintTheirPageNumber)
{
    auto* note = AddNote<TRDFootnoteItemInfo>(Doc, "x");
    AddNote<TRDFootnoteItemInfo>(Doc, "y");
    auto* last = static_cast<TRDFootnoteItemInfo*>(Doc.ItemAt(1));
    EXPECT_EQ(last->Text, "2");
    // The settings change after the notes were numbered. The stored Text therefore stays "2" in
    // decimal, while text worked out for printing already uses lower roman.
    Sheet.FootnotePageReset = true;
    Sheet.FootnoteNumbering = TRDSeqType::rdseqLowerRoman;
    EXPECT_EQ(last->GetPrintText(&Doc), "iv");
    std::unique_ptr<TRDDrawLineInfo> drawItem = last->CreatePrintDrawItem(&Doc, nullptr);
    auto* footnoteItem = dynamic_cast<TRDFootnoteDrawItem*>(drawItem.get());
    ASSERT_TRUE(footnoteItem);
    // The draw item carries the note's place on its page: index 3 displays as "iii". Without a
    // draw item the display falls back to the stored "2".
    footnoteItem->PageRelatedIndex = 3;
    EXPECT_EQ(last->GetDisplayText(&Doc, footnoteItem), "iii");
    EXPECT_EQ(last->GetDisplayText(&Doc, nullptr), "2");
    Sheet.FootnotePageReset = false;
    EXPECT_EQ(last->GetPrintText(&Doc), "2");
    // With the page restart off, an ordinary draw item is made, so the cast gives null.
    EXPECT_FALSE(dynamic_cast<TRDFootnoteDrawItem*>(last->CreatePrintDrawItem(&Doc, nullptr).get()));
    (void)note;
}

// Records.

QByteArray Hex(const QByteArray& bytes)
{
    // Upper case matters because saved files are compared with these strings byte for byte, and
    // toHex() alone gives lower case.
    return bytes.toHex().toUpper();
}

QByteArray Block(const QByteArray& bytes)
{
    // The prefix is a four-byte little-endian count of the payload only. The 74 bytes of NoteText,
    // for example, give 4A 00 00 00.
    QByteArray length(4, '\0');
    qToLittleEndian<int32_t>(static_cast<int32_t>(bytes.size()), length.data());
    return length + bytes;
}

// The content of a note's document: one text item and one note reference. The second number of a
// record line counts the lines that follow it, here 5 for the reference, the last of them empty.
const QByteArray NoteText = "-8 1 3\r\n"
                            "0 1 0 0 0 0\r\n"
                            "note text\r\n"
                            "-205 5 -1 1 0 0 0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "no-protect\r\n"
                            "\r\n";

TEST_F(NoteTest, NoteRecordWithTheDocumentAsAHexLine)
{
    // The fifth number on the record line picks the form: 0 means the nested document follows as
    // one hex line, 2 a binary block. The count 8 includes the name "fn" and the hex line.
    const QByteArray text = "-8 1 3\r\n"
                            "-203 8 0 0 0 0 0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "no-protect\r\n"
                            "0\r\n"
                            "0\r\n"
                            "fn\r\n"
                            + Hex(NoteText) + "\r\n";
    ASSERT_TRUE(Load(Doc, text));
    ASSERT_EQ(Doc.ItemCount(), 1);
    auto* note = dynamic_cast<TRDFootnoteItemInfo*>(Doc.ItemAt(0));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->Text, "1");
    EXPECT_EQ(Doc.TextOfItem(0), "fn");
    ASSERT_EQ(note->NoteDocument->ItemCount(), 2);
    EXPECT_EQ(note->NoteDocument->TextOfItem(0), "note text");
    auto* ref = dynamic_cast<TRDNoteReferenceItemInfo*>(note->NoteDocument->ItemAt(1));
    ASSERT_TRUE(ref);
    // The reference was read inside the nested document, yet it must find the number its note has
    // in the main one.
    EXPECT_EQ(ref->GetDisplayText(ref->Document, nullptr), "1");
    EXPECT_EQ(QString::fromLatin1(Save(Doc)).toStdString(), QString::fromLatin1(text).toStdString());
}

TEST_F(NoteTest, NoteRecordWithTheDocumentAsABinaryBlock)
{
    const QByteArray text = "-8 1 3\r\n"
                            "-204 9 0 0 2 0 0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "0\r\n"
                            "protect\r\n"
                            "1\r\n"
                            "5\r\n"
                            "en\r\n"
                            "hint=see\r\n"
                            + Block(NoteText);
    // Makes Save write the block form again, which the byte comparison at the end relies on.
    Doc.RDFOptions = rdfoSaveBinary;
    ASSERT_TRUE(Load(Doc, text));
    ASSERT_EQ(Doc.ItemCount(), 1);
    auto* note = dynamic_cast<TRDEndnoteItemInfo*>(Doc.ItemAt(0));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->Reset);
    EXPECT_EQ(note->StartFrom, 5);
    EXPECT_TRUE(note->ProtectTextStyleNo);
    EXPECT_EQ(note->Hint, "see");
    // The record's lines "1" and "5" become Reset and StartFrom, so the count begins at 5, which
    // is "v" in the endnotes' lower roman.
    EXPECT_EQ(note->Text, "v");
    EXPECT_EQ(note->NoteDocument->ItemCount(), 2);
    EXPECT_EQ(QString::fromLatin1(Save(Doc)).toStdString(), QString::fromLatin1(text).toStdString());
}

TEST_F(NoteTest, DamagedNoteRecordsFail)
{
    // A whole footnote record short of its last line, the hex data. Appending "4G" gives a bad hex
    // digit; the next case is good hex whose content is no document, and that inner failure must
    // fail the outer read.
    const QByteArray head = "-8 1 3\r\n-203 8 0 0 0 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n0\r\n0\r\n\r\n";
    EXPECT_FALSE(Load(Doc, head + "4G\r\n"));
    EXPECT_FALSE(Load(Doc, head + Hex("-8 1 3\r\nnot a header\r\n") + "\r\n"));
    // Too few lines to hold the note's document.
    EXPECT_FALSE(Load(Doc, "-8 1 3\r\n-203 2 0 0 0 0 0\r\n0\r\n0\r\n"));
    // The line count is right here; the read fails because "first" stands where the starting
    // number belongs.
    EXPECT_FALSE(Load(Doc, "-8 1 3\r\n-203 8 0 0 0 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n0\r\nfirst\r\n\r\n\r\n"));
}

TEST_F(NoteTest, WarningsOfTheEnclosingReadSurviveTheNoteRead)
{
    Doc.RDFOptions = rdfoConvUnknownStylesToZero;
    // The text with unknown style 9 comes before the note, so the warning is already set when the
    // note starts its own nested read. A nested read that cleared the warnings would lose it.
    const QByteArray text = "-8 1 3\r\n"
                            "9 1 0 0 0 0\r\n"
                            "unknown style\r\n"
                            "-203 8 -1 1 0 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n0\r\n0\r\n\r\n"
                            + Hex(NoteText) + "\r\n";
    ASSERT_TRUE(Load(Doc, text));
    EXPECT_TRUE(Doc.Warnings & rdfwConvertedUnknownStyles);
}

// A footnote whose document holds a footnote, depth levels deep, in binary form.
QByteArray NestedNotes(int depth)
{
    // Built from the inside out: each pass wraps the document so far in one more footnote, and
    // depth 0 gives the plain innermost document.
    QByteArray inner = "-8 1 3\r\n0 1 0 0 0 0\r\ninnermost\r\n";
    for (int k = 0; k < depth; ++k)
        inner = "-8 1 3\r\n-203 8 0 0 2 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n0\r\n0\r\n\r\n" + Block(inner);
    return inner;
}

TEST_F(NoteTest, NotesNestedDeeplyReadAndWithoutEndFailCleanly)
{
    Doc.RDFOptions = rdfoSaveBinary;
    ASSERT_TRUE(Load(Doc, NestedNotes(40)));
    TCustomRDData* d = &Doc;
    int depth = 0;
    // Goes down one level per turn through the first item. At the innermost document that item is
    // text, the cast gives null and the loop stops with d still pointing there.
    while (d->ItemCount() > 0) {
        auto* note = dynamic_cast<TRDFootnoteItemInfo*>(d->ItemAt(0));
        if (!note)
            break;
        EXPECT_EQ(note->Text, "1");
        d = note->NoteDocument.get();
        ++depth;
    }
    EXPECT_EQ(depth, 40);
    EXPECT_EQ(d->TextOfItem(0), "innermost");
    EXPECT_EQ(Save(Doc), NestedNotes(40));

    // The nesting limit lies between 40 and 100 levels. Past it the read must return false instead
    // of recursing as deep as the data asks.
    EXPECT_FALSE(Load(Doc, NestedNotes(100)));
    // A read that fails leaves the document usable and a later read works.
    ASSERT_TRUE(Load(Doc, NestedNotes(1)));
    EXPECT_EQ(Doc.ItemCount(), 1);
}

}  // namespace
