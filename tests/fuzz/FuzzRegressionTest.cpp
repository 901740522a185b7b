// Inputs that once crashed a fuzz target, read again through the target's
// entry (under the sanitized build they must run clean), and the seeds of
// every target, which our own writers make.

#include "FuzzEntries.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TFuzzCrash {
    const char* Entry;
    const char* Fault;  // what it did
    const char* Hex;    // the input
};

const TFuzzCrash FuzzCrashes[] = {
    // A whole document whose layout record holds margins and text widths
    // near INT_MAX: laying it out overflowed a signed sum of them
    // (TCustomRDFormattedData::ClearFormatting, CRDFData.cpp).
    {"rdf", "layout record sums overflow",
     "002d382031203331203020302030203020353931310d0a2d392032203020302032203020310d0a0d0a330100000e0109"
     "00000000000002c965060b4e6f726d616c20436f6c6f720707636c477265656e044a75000000224e7465787422203120"
     "2d312031203020300d0a20b4baccecbadcc5afbacda1a30d0a224e6f726d616c74657874222031202252617261677261"
     "7068205374796c65222030203020300d0a6f6e647061726167726170680d0a6143656e74657200002d39203220302030"
     "2032203020340d0a0d0a0200b4baccec65222030203020300d0a6f6e647061726167726170680d0a0d0a20b4baccecba"
     "dcc5afbacda1a30d0a224e6f726d616c746578742220312022526172616772617068205374796c65222030203020300d"
     "0a6f6e647061726167726170680d0a6143656e74657200002d392032203020302032203020340d0a0d0a020000000e00"
     "2d392030203020302030203020370d0a2d392032203020302032203020330d0a0d0a2100000000000000190000000700"
     "000005302030203020300d0a537072696e00fa00000000224e7474222031202d312031203020300d0a6e647061726167"
     "0d0a"},
    // A UTF-16 file of an odd length: its last byte was kept as a character
    // and written back alone, so that a line break after it went to an odd
    // offset and the file read back as other characters (TextEditLines.cpp).
    {"text_file", "saved UTF-16 misaligned after an odd last byte", "f3fffea5"},
    // A U+FEFF that starts a line is a character of the line: the store read
    // a line held as UTF-8 with a decoder that drops a leading mark, so a
    // line of two of them (after the file's own UTF-16LE mark) read back as
    // one, and saved and loaded again as none; "A", then U+FEFF "B中" in
    // UTF-8 lost the character at the second line's start, its cached width
    // still counting it (TTextEditStringList::Decode, TextEditLines.cpp).
    {"text_file", "two marks after a UTF-16 mark read as one", "fefffefffefffe"},
    {"text_file", "a UTF-8 line's leading U+FEFF lost", "00410d0aefbbbf42e4b8ad0d0a"},
    // A file edited and saved in the encoding it was read in, whose bytes
    // then passed for another: "é中" in UTF-8 without a mark, its line set to
    // "é", saved as C3 A9 and read back as GBK ("茅"); "a" read as GBK, its
    // line set to "涓瑻", saved as E4 B8 AD 40 and read back as UTF-8 ("中@")
    // (TTextEditStringList::SaveToBytes, TextEditLines.cpp).
    {"text_file_edit", "UTF-8 edited to a text that reads as GBK", "02c3a9c3a9e4b8ad0a"},
    {"text_file_edit", "GBK edited to a text that reads as UTF-8", "06e6b693e791bb610a"},
    // RTF (import, closest styles): a note in a table cell (its group opened
    // after a \pard) whose text opens a table with a row and one nested in
    // it without any: the note's tables stayed open after the note, and at
    // the end the open groups' entries were let go outermost first, so the
    // note's table went after the cell holding the note's document and read
    // that dead document (~TRDTableItemInfo, left by
    // TRDRTFReaderProperties::ReadFromStream).
    {"rtf", "table of a note destroyed after the note's document",
     "017b5c72746631205c696e74626c20787b5c706172647b5c666f6f746e6f7465205c696e74626c5c697461703120615c6365"
     "6c6c5c726f775c697461703220627d7d7d"},
    // A bookmark on a footnote's reference, the first item inserted into an
    // editor: the editor linked the checkpoint and the import linked it again,
    // so that it stood in the chain as its own neighbour and stayed there,
    // freed, when the note replaced the reference (TRDRTFReaderProperties::
    // InsertItem, RDRTFImport.cpp).
    {"rtf", "checkpoint of the first item linked twice",
     "7b7b7b5c626b6d6b7374617274206d7d7b5c666f6f746e6f74655c626b6d6b7374617274206d7d0800"},
    // A note opened in a table cell, left open with a nested table level at
    // the end of the input: the open groups' entries were let go outermost
    // first, and the table read its freed cell (~TRDTableItemInfo).
    {"rtf", "table of an unfinished note destroyed after its cell",
     "015c696e74626c5c666f6f746e6f74650e5c69746170"},
    // Editing scripts: the steps are the script's own (PIBO_FUZZ_TRACE=1
    // writes them out). A cell clicked, rows inserted by the program (the
    // cell editor closes, the table stays chosen), Ctrl+X, Backspace after
    // the table (it goes into the undo list, still the document's chosen
    // item), Ctrl+Left: the caret's item was looked up at index -1
    // (TRDTableItemInfo::MovingToUndoList, RDTable.cpp).
    {"rich_text_editing", "a table taken into the undo list stayed chosen",
     "010a000c0708330000001c31928b92e3"},
    // A cell holding a nested table and text after it: Ctrl+Shift+Right from
    // the table's end over the paragraph end, "b" typed, a centred
    // paragraph. The deletion made the text continue the table's paragraph;
    // closing the cell editor made it start one again (with another
    // paragraph style), and the redone document differed from the edited one
    // (TRDEditRDData::DeleteSelection, RDEDelete.cpp).
    {"rich_text_editing", "text joined to a nested table's paragraph",
     "020a01010132fe31385443"},
    // Cells selected with the mouse and made Unicode bold, a column deleted
    // (the cell editor opens again), "b" typed at the start of a cell's
    // Unicode text, a cell's width set: the text, grown at its front, was
    // stored from an odd address and the line breaker read its 16-bit units
    // there (TRDItemEntry, CRDData.h).
    {"rich_text_editing", "a Unicode text grown at its front read misaligned",
     "028f2d03c800000dc34d09000000c30001ff53ff420065ff"},
    // A click in the text after the table, rows inserted and selected by the
    // program (the table chosen, the caret's line another), Enter, a click
    // on the line above, "a" typed: Enter broke the paragraph before the
    // table at the caret line's stop, the caret was left at offset 0 of a
    // text item, and the letter's insertion there failed with "Undo error"
    // (TRDEditRDData::BreakParagraph, RDEEnter.cpp).
    {"rich_text_editing", "Enter while the table is chosen",
     "015b5b083139424242005b0d00"},
    // The whole document selected (a table in it), RTF of six paragraphs
    // pasted over it, Ctrl+Z, a click in a cell, Delete, "a" typed: undoing
    // the paste laid out only the first lines again, the last paragraph's
    // line kept the length of the last pasted one, the caret went past its
    // end and the letter was refused with "Undo error" (TRDUndoInfos::Perform,
    // RDUndo.cpp).
    {"rich_text_editing", "lines left from a paste that was undone",
     "0132378c646f4dffffffffff000000"},
    // A 1 x 3 table inserted after "Start.", Ctrl+Shift+Left over it,
    // Ctrl+Shift+Enter, a text style: the line break went in at the caret
    // with the selection left at its old positions, and the style put the
    // caret where no line has one ("Invalid caret position" thrown out of
    // ApplyTextStyle; TRDEditRDData::BreakParagraph, RDEEnter.cpp).
    {"rich_text_editing", "a break left the selection where it was",
     "0f0551416273323053"},
    // Two numbered items "entry": Ctrl+Home, Down, a 1 x 2 table inserted
    // (the second item's text goes after it), Up, Shift+Right, Delete (the
    // empty item after the second number went, the number stood alone before
    // the table), Shift+Down, Delete, "a" typed: the renumbering looked for
    // the last number after an index taken before the deletion, laid the
    // whole document out again and put the caret on the lone number ("Invalid
    // caret position"; KeysApplyNumbering, RDEKeysSupport.h; ApplyNumbering,
    // RDERecorded.cpp; TRDEditRDData::DoFormat, RDECaret.cpp;
    // TRDEditRDData::DeleteSelection, RDEDelete.cpp).
    {"rich_text_editing", "a number left alone before a table, the caret put on it",
     "8002270206050001020502140202021602020000"},
    // RDF (a whole document) whose hotspot item carries the Unicode option
    // with a name of one byte: it loaded, and GetItemTextW on the item then
    // raised "Can't perform Unicode operation" (TRDFReader::InsertReadItem
    // checked the even length of text items only, RDFReader.cpp).
    {"rdf", "a hotspot's odd Unicode name accepted",
     "002d38203120330d2d3420312030203820302030203020300d72"},
    // The same with a picture item's name.
    {"rdf", "a picture's odd Unicode name accepted",
     "002d38203120330a2d3320332030203630203220300d650d544d65746166696c650d0a00000000"},
    // RTF (import, closest styles): a "\dibitmap" picture whose header says
    // 6 x 4,194,308 pixels at 24 bits, with 80 bytes of bits: it was read
    // (seconds and hundreds of MB) and written back with 84 MB of bits, which
    // our reader refuses (RTFMakePictureGraphic, RDRTFPictures.cpp, checked
    // the bits against the rows for "\wbitmap" only).
    {"rtf", "a DIB of more rows than its bits accepted, written back unreadable",
     "017b5c727466317b5c706963745c64696269746d61703020323830303030303030363030303030303034303034303030"
     "303130303138303030303030303030303030303030303030303030303030303030303030303030303030303030303030"
     "303030303030303030303030666630303030666630303030666630303030666630303030666630303030666630303030"
     "303030306666303030306666303030306666303030306666303030306666303030306666303030303030303066663030"
     "303066663030303066663030303066663030303066663030303066663030303030303030666630303030666630303030"
     "6666303030306666303030306666303030306666303030307d7d"},
    // A selection over the end of a list item by Shift+Down, Ctrl+X, Ctrl+V,
    // then undo (the copy holds the number of the paragraph it starts in):
    // "1. entry / 2. entry / End", Ctrl+Home; the number could not go in at
    // the caret, and the reader put the rest in before the caret's item
    // unrecorded, so that the first Ctrl+Z did nothing and undoing
    // everything left "3. entry" (TRDFReader::InsertReadItem, RDFReader.cpp).
    {"rich_text_editing", "a pasted list item's number refused at the caret, the rest unrecorded",
     "8002270216fc0d0c02"},
    // The same after a click after the "t" of "two" in the list document with
    // a picture: the paste landed before the "t", and Ctrl+Z reported "Undo
    // error" (TRDUndoInsertSubstringInfo::Undo, RDUndo.cpp).
    {"rich_text_editing", "a pasted list item landed before the caret's character", "81fb1602960c010c02"},
    // The same from after the "f" of "4. four" to the end: the copy wrote
    // "End" as continuing the number's paragraph (TRDFWriter::WriteTextPart,
    // RDFWriter.cpp), and "our / End" stayed after undoing everything.
    {"rich_text_editing", "a paragraph after a copied item part joined the number's paragraph",
     "fddbfa02960c010c02"},
    // Zip64 entries whose uncompressed sizes add up past the largest 64-bit
    // value: the run summed them in signed arithmetic, and took them off
    // again for a skipped entry (TArcUnZip::UnZipFiles and Skip,
    // ArcUnZip.cpp). Rebuilt from their local headers (mode 1).
    {"zip", "uncompressed sizes summed past the largest value",
     "01504b03042d000000000000002102d0e76f96ffffffffffffffff0c001400666f7263656436342e7478740100100012"
     "00000020006f9612000000000000007a6200000000000000006c20686561646572504b03042d010062d007aee40000d0"
     "e76f96ffffffffffffffff0c001400342e7478741400342e747874010010001200000020006f9600"},
    {"zip", "uncompressed sizes summed past the largest value, a skipped entry",
     "01504b03042d000000000000002102d0e76f96ffffffffffffffff0c001400666f7263656436342e7478740100100082"
     "00000020006f9612000000000000007a6200000000000000000000000080126572504b03042d000000000000002100d0"
     "e76f96ffffffffffffffff0c001400666f7263656436342e747874010010001200000000000080"},
    // Made by hand: a valid directory (unzip -l lists it) with two entries of
    // 0x7000000000000000 bytes each, read the ordinary way (mode 0).
    {"zip", "a listed archive of two entries whose sizes overflow a total",
     "00504b03041400000000000000000043beb7e80100000001000000070000006f6e652e74787461504b03041400000000"
     "000000000043beb7e801000000010000000700000074776f2e74787461504b01022d002d00000000000000000043beb7"
     "e801000000ffffffff0700140000000000000000000000000000006f6e652e7478740100100000000000000000700100"
     "000000000000504b01022d002d00000000000000000043beb7e801000000ffffffff0700140000000000000000000000"
     "2600000074776f2e7478740100100000000000000000700100000000000000504b05060000000002000200920000004c"
     "0000000000"},
    // A local header whose Zip64 compressed size is 0x7FFFFFFFFFFFFFFF: the
    // rebuilding from local headers added the extra field's length to it
    // (TArcUnZip::RecoverFromLocalHeaders, ArcUnZip.cpp).
    {"zip", "a compressed size at the largest value plus its extra field",
     "01504b03042d000000000000002102d0e76f96ffffffffffffffff0c0014ffffffff7f636436342e7478740100ffffff"
     "ffffffffffffffffffffffffffff7f"},
    // Zip64 records whose disk numbers lie near the largest int (up to
    // 0xFFFFFFFF): the reader added 1 or 2 to them as an int (TArcUnZip::
    // ReadDirectory and UnZipOne, ArcUnZip.cpp). unzip -l and python's
    // zipfile list three of them. Read the ordinary way (mode 0).
    {"zip", "a Zip64 end record's disk number near the largest int, plus one for the count of parts",
     "00504b03042d000000000000000000eae34fed0c0000000c00000005000000612e74787468656c6c6f207a697036340a"
     "504b01022d002d000000000000000000eae34fed0c0000000c000000050000000000000000000000000000000000612e"
     "747874504b06062c000000000000002d002d00ffffff7f00000000010000000000000001000000000000003300000000"
     "0000002f00000000000000504b060700000000620000000000000001000000504b0506ffff000001000100330000002f"
     "0000000000"},
    {"zip", "a directory said to start on a disk near the largest int",
     "00504b03042d000000000000000000eae34fed0c0000000c00000005000000612e74787468656c6c6f207a697036340a"
     "504b01022d002d000000000000000000eae34fed0c0000000c000000050000000000000000000000000000000000612e"
     "747874504b06062c000000000000002d002d00ffffffffffffff7f010000000000000001000000000000003300000000"
     "0000002f00000000000000504b060700000000620000000000000001000000504b0506ffffffff01000100330000002f"
     "0000000000"},
    {"zip", "a directory read on into a disk past the largest int",
     "00504b06062c000000000000002d002d00feffff7ffeffff7f010000000000000001000000000000002e000000000000"
     "000000000000010000504b060700000000000000000000000001000000504b0506ffffffffffffffffffffffffffffff"
     "ff0000"},
    {"zip", "an entry said to start on a disk near the largest int",
     "00504b03042d000000000000000000eae34fed0c0000000c00000005000000642e74787468656c6c6f207a697036340a"
     "504b01022d002d000000000000000000eae34fed0c0000000c000000050008000000ffff00000000000000000000642e"
     "74787401000400ffffff7f504b050601000100010001003b0000002f0000000000"},
};

}  // namespace

TEST(FuzzRegression, InputsThatOnceCrashedAreReadCleanly)
{
    TTestProgramFolder folder;
    for (const TFuzzCrash& c : FuzzCrashes) {
        if (!c.Entry)
            continue;
        SCOPED_TRACE(std::string(c.Entry) + ": " + c.Fault);
        ASSERT_NE(FindFuzzEntry(c.Entry), nullptr);
        RunFuzzEntry(c.Entry, QByteArray::fromHex(c.Hex));
    }
}

TEST(FuzzRegression, EveryTargetHasSeedsThatItReads)
{
    TTestProgramFolder folder;
    for (const TFuzzEntry& entry : FuzzEntries()) {
        SCOPED_TRACE(entry.Name);
        const QList<QByteArray> seeds = entry.Seeds();
        EXPECT_FALSE(seeds.isEmpty());
        for (const QByteArray& seed : seeds) {
            EXPECT_FALSE(seed.isEmpty());
            RunFuzzEntry(entry.Name, seed);
        }
    }
}
