#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QStringList>

#include "core/RDFormat.h"
#include "interchange/RDRTF.h"
#include "styles/RDTextStyles.h"

namespace {

// Records text runs as "P:text", note events as "note-start/P" and the like,
// headers and footers as "header+" (start) and "header-" (end), table events
// as "#start" ... and marker updates as "marker".
struct TNotesLog : TRTFTestEventLog {
    bool headersSupported = false;

    explicit TNotesLog(bool notes = true, bool headers = false)
    {
        reader.OnNewText = [this](TRDRTFReader&, const QByteArray& text, TRDRTFPosition p) {
            events.push_back(std::string(RTFTestPositionName(p)) + ":" + text.toStdString());
        };
        reader.OnNewUnicodeText = [this](TRDRTFReader&, const QString& text, TRDRTFPosition p) {
            events.push_back(std::string(RTFTestPositionName(p)) + ":" + text.toStdString());
        };
        if (notes) {
            reader.OnNote = [this](TRDRTFReader&, TRDRTFNoteEventType what, TRDRTFPosition p) {
                static const char* names[] = {"note-char", "note-start", "note-endnote", "note-end"};
                events.push_back(std::string(names[what]) + "/" + RTFTestPositionName(p));
            };
        }
        if (headers) {
            reader.OnHeaderFooter = [this](TRDRTFReader&, TRDRTFHeaderFooterType type, bool starting,
                                           bool& supported) {
                static const char* names[] = {"main", "header", "footer"};
                events.push_back(std::string(names[type]) + (starting ? "+" : "-"));
                if (starting)
                    supported = headersSupported;
            };
        }
    }
};

using TNotesEvents = std::vector<std::string>;

uint8_t NotesReadCode(TRDRTFReader& reader, const QByteArray& rtf)
{
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    return reader.Read(buffer);
}

// A list table of two lists, the first with a bullet level (a Symbol
// character given as Unicode) and a numbered level, and overrides 1 and 2.
const QByteArray ListsTwoListsRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}"
    "{\\*\\listtable"
    "{\\list\\listtemplateid7\\listsimple"
    "{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\fi-360\\li720{\\leveltext\\'01\\u-3913 ?;}"
    "{\\levelnumbers;}\\f1}"
    "{\\listlevel\\levelnfc0\\leveljc2\\levelstartat3\\levelnorestart{\\leveltext\\'03\\'00.\\'01;}"
    "{\\levelnumbers\\'01\\'03;}\\fi-360\\li1440\\fs30}"
    "{\\listname Bullets;}\\listid100}"
    "{\\list{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00);}}\\listid200}}"
    "{\\*\\listoverridetable"
    "{\\listoverride\\listid100\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls1}"
    "{\\listoverride\\listid999\\ls2}}";

}  // namespace

TEST(RTFNotes, NoteEventsFrameTheNoteText)
{
    struct Case {
        QByteArray rtf;
        TNotesEvents events;
    };
    const Case cases[] = {
        // Text before the note is delivered before the note starts, not into it.
        {"{\\rtf1 abc{\\footnote note}def}",
         {"P:abc", "note-start/C", "P:note", "note-end/C", "C:def"}},
        // The reference character stands after the text before it; a note
        // ending with a break does not break the paragraph that holds it.
        {"{\\rtf1 a\\chftn{\\footnote\\pard{\\super\\chftn} n\\par}b}",
         {"P:a", "note-char/C", "note-start/C", "note-char/P", "C: n", "note-end/P", "C:b"}},
        // "\ftnalt" makes an endnote only inside a note.
        {"{\\rtf1 \\ftnalt a{\\footnote\\ftnalt e}}",
         {"P:a", "note-start/C", "note-endnote/P", "P:e", "note-end/C"}},
        // A note inside a note is skipped.
        {"{\\rtf1 a{\\footnote x{\\footnote y}z}}", {"P:a", "note-start/C", "P:xz", "note-end/C"}},
        // A table in a note ends with the note; the main text's table stays,
        // and its text goes on in the same paragraph.
        {"{\\rtf1 \\intbl x{\\footnote\\pard\\intbl y\\cell\\row}z\\cell\\row}",
         {"#start", "P:x", "note-start/C", "#start", "P:y", "#cell", "#row", "#end", "note-end/P", "C:z", "#cell",
          "#row", "#forced"}},
    };
    for (const auto& c : cases) {
        TNotesLog log;
        EXPECT_EQ(log.Read(c.rtf), c.events) << c.rtf.constData();
        EXPECT_EQ(log.code, rtf_ec_OK) << c.rtf.constData();
    }
}

TEST(RTFNotes, WithoutTheirHandlerNotesHeadersAndFootersAreSkipped)
{
    struct Case {
        QByteArray rtf;
        bool notes;
        bool headers;
        bool supported;
        TNotesEvents events;
    };
    const Case cases[] = {
        {"{\\rtf1 a{\\footnote n}b\\chftn c}", false, false, false, {"P:abc"}},
        {"{\\rtf1 {\\header h}{\\footer f}a}", true, false, false, {"P:a"}},
        // Refused by the handler: skipped, but its end is told.
        {"{\\rtf1 {\\header h}a}", true, true, false, {"header+", "header-", "P:a"}},
        // Taken: read as text; text before it is delivered first.
        {"{\\rtf1 x{\\footer f\\par}a}", true, true, true, {"P:x", "footer+", "C:f", "footer-", "P:a"}},
        // No notes inside a header.
        {"{\\rtf1 {\\header h{\\footnote n}}a}", true, true, true, {"header+", "P:h", "header-", "C:a"}},
    };
    for (const auto& c : cases) {
        TNotesLog log(c.notes, c.headers);
        log.headersSupported = c.supported;
        EXPECT_EQ(log.Read(c.rtf), c.events) << c.rtf.constData();
        EXPECT_EQ(log.code, rtf_ec_OK) << c.rtf.constData();
    }
}

TEST(RTFNotes, TranslatedKeywordsBecomeTextOrKeepTheirMeaning)
{
    TNotesLog log;
    log.reader.OnTranslateKeyword = [](TRDRTFReader&, const QByteArray& keyword, int32_t param, bool hasParam,
                                       QByteArray& text, bool& doDefault) {
        if (keyword == "emdash") {
            text = "--";
            doDefault = false;
        } else if (keyword == "mine") {
            text = hasParam ? QByteArray::number(param) : QByteArray("?");
            doDefault = false;
        } else if (keyword == "b") {
            text = "*";
        }
    };
    // "\mine" after "\*" is taken, so its group is read; an unknown word
    // after "\*" still skips its group.
    EXPECT_EQ(log.Read("{\\rtf1 a\\emdash b\\mine7 {\\*\\mine}{\\*\\other x}c\\b d}"),
              (TNotesEvents{"P:a--b7?", "C:c*", "C:d"}));
    EXPECT_EQ(log.code, rtf_ec_OK);
}

TEST(RTFNotes, RowAlignmentLastsUntilItsTableEnds)
{
    TNotesLog log;
    std::vector<std::string> seen;
    log.reader.OnTable = [&seen](TRDRTFReader& r, TRDRTFTableEventKind kind, bool&) {
        if (kind == rdf_tbl_TableEnd || kind == rdf_tbl_TableForcedEnd)
            seen.push_back(r.RowAlignmentGiven ? std::to_string(r.RowAlignment) : "none");
    };
    // One row whose "\trqc" comes before the text that opens its table,
    // then a table without an alignment.
    log.Read("{\\rtf1 \\trowd\\trqc\\cellx100\\pard\\intbl a\\cell\\row\\pard b\\par"
             "\\trowd\\cellx100\\pard\\intbl c\\cell\\row}");
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "none"}));
}

TEST(RTFNumbering, OldStyleNumberingGivesTheParagraphItsMarker)
{
    struct Case {
        QByteArray rtf;
        int level, type, start;
        QByteArray before, after;
    };
    const Case cases[] = {
        {"{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxtb (}{\\pntxta .}}", 10, 1, 3, "(", "."},
        {"{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}", 11, 0, 0, "\xb7", ""},
        // A Symbol character given as Unicode is its low byte.
        {"{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\u-3913 ?}}", 11, 0, 0, "\xb7", ""},
        // Another font converts the character; its fallback is dropped.
        {"{\\*\\pn\\pnlvl2\\pnf0{\\pntxtb\\u65 ?x}}", 2, 0, 0, "Ax", ""},
        // Section defaults outlive their group and fill the level.
        {"{\\*\\pnseclvl3\\pnlcrm\\pnstart2{\\pntxta )}}{\\*\\pn\\pnlvl3}", 3, 4, 2, "", ")"},
        // A level outside 1..11 without defaults is no level: no marker.
        {"{\\*\\pn\\pnlvl200\\pndec}", 0, 1, 0, "", ""},
        {"{\\*\\pn\\pnlvl-3\\pndec}", 0, 1, 0, "", ""},
    };
    for (const auto& c : cases) {
        TNotesLog log;
        std::vector<TRDRTFMarkerProperties> markers;
        log.reader.OnUpdateMarker = [&markers](TRDRTFReader& r) {
            ASSERT_TRUE(r.State.Format.Para.Marker.has_value());
            markers.push_back(*r.State.Format.Para.Marker);
        };
        log.Read("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\sectd\\pard " + c.rtf + "a\\par b}");
        EXPECT_EQ(log.code, rtf_ec_OK) << c.rtf.constData();
        // Before and after the break, and at the end of the read.
        ASSERT_EQ(markers.size(), 3u) << c.rtf.constData();
        const TRDRTFMarkerProperties& m = markers.front();
        EXPECT_EQ(m.NumberLevel, c.level) << c.rtf.constData();
        EXPECT_EQ(RTFMarkerLevel(m), c.level) << c.rtf.constData();
        EXPECT_EQ(m.NumberType, c.type) << c.rtf.constData();
        EXPECT_EQ(m.StartAt, c.start) << c.rtf.constData();
        EXPECT_EQ(m.BeforeText, c.before) << c.rtf.constData();
        EXPECT_EQ(m.AfterText, c.after) << c.rtf.constData();
    }
}

TEST(RTFNumbering, MarkerTakesTheCharacterFormattingItDoesNotFix)
{
    TNotesLog log;
    std::vector<TRDRTFMarkerProperties> markers;
    log.reader.OnUpdateMarker = [&markers](TRDRTFReader& r) { markers.push_back(*r.State.Format.Para.Marker); };
    log.Read("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
             "{\\*\\pn\\pnlvlbody\\pnf1\\pni0}\\f0\\fs30\\b\\i\\strike\\cf1 a\\par}");
    ASSERT_FALSE(markers.empty());
    const TRDRTFMarkerProperties& m = markers.front();
    EXPECT_EQ(m.MarkerFont, 1);  // fixed by "\pnf"
    EXPECT_EQ(m.MarkerSize, 15);
    EXPECT_EQ(m.MarkerColor, 0x0000FFu);
    EXPECT_EQ(m.MarkerStyles, fsBold | fsStrikeOut);  // italic fixed off by "\pni0"
}

TEST(RTFNumbering, LevelsOutsideTheElevenEndTheReadByCheck)
{
    for (const QByteArray& body : {QByteArray("{\\*\\pnseclvl0\\pndec}"), QByteArray("{\\*\\pnseclvl12\\pndec}"),
                                  QByteArray("{\\*\\pnseclvl-2147483648}"),
                                  QByteArray("{\\*\\pnseclvl1\\pndec}{\\*\\pn\\pnlvl12}")}) {
        TRDRTFReader reader;
        reader.OnUpdateMarker = [](TRDRTFReader&) {};
        EXPECT_EQ(NotesReadCode(reader, "{\\rtf1 " + body + "a\\par}"), rtf_ec_Exception) << body.constData();
    }
}

TEST(RTFLists, ListTableAndOverridesAreRead)
{
    TRDRTFReader reader;
    ASSERT_EQ(NotesReadCode(reader, ListsTwoListsRtf + "\\pard\\ls1\\ilvl1 x\\par}"), rtf_ec_OK);
    const auto& lists = reader.Tables.ListTable.Lists;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].ListId, 100);
    EXPECT_TRUE(lists[0].SimpleList);
    EXPECT_EQ(lists[0].ListName, "Bullets;");
    ASSERT_EQ(lists[0].Levels.size(), 2u);
    const TRDRTFListLevel97& bullet = lists[0].Levels[0];
    EXPECT_EQ(bullet.NumberType, 6);
    EXPECT_EQ(bullet.MarkerFont, 1);
    EXPECT_EQ(bullet.LevelLeft, 720);
    EXPECT_EQ(bullet.LevelFirst, -360);
    EXPECT_EQ(bullet.LevelTextW, QString(QChar(1)) + QChar(0xF0B7));
    EXPECT_EQ(bullet.LevelText.size(), 2);
    const TRDRTFListLevel97& numbered = lists[0].Levels[1];
    EXPECT_EQ(numbered.NumberType, 1);
    EXPECT_EQ(numbered.MarkerAlign, 1);
    EXPECT_EQ(numbered.StartAt, 3);
    EXPECT_TRUE(numbered.SkipRestart);
    EXPECT_TRUE(numbered.SizeGiven);
    EXPECT_EQ(numbered.MarkerSize, 15);
    EXPECT_EQ(numbered.LevelText, QByteArray("\x03\x00.\x01", 4));
    EXPECT_TRUE(numbered.LevelTextW.isEmpty());
    EXPECT_EQ(numbered.LevelNumbers, QByteArray("\x01\x03"));
    EXPECT_EQ(lists[1].ListId, 200);
    ASSERT_EQ(lists[1].Levels.size(), 1u);
    EXPECT_EQ(lists[1].Levels[0].NumberType, 2);

    const auto& overrides = reader.Tables.ListOverrides.Overrides;
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].OverriddenList, 0);
    EXPECT_EQ(overrides[0].OverrideNumber, 1);
    EXPECT_EQ(overrides[0].OverrideCount, 1);
    ASSERT_EQ(overrides[0].Levels.size(), 1u);
    EXPECT_TRUE(overrides[0].Levels[0].RestartGiven);
    EXPECT_EQ(overrides[0].Levels[0].OverrideStart, 5);
    EXPECT_EQ(overrides[1].OverriddenList, -1);
    EXPECT_EQ(overrides[1].OverrideNumber, 2);
}

TEST(RTFLists, ParagraphReferencesAreLookedUpChecked)
{
    struct Case {
        QByteArray para;
        bool override_, list, level, overrideLevel;
    };
    const Case cases[] = {
        {"\\ls1\\ilvl0", true, true, true, true},
        {"\\ls1\\ilvl1", true, true, true, false},  // the override has one level
        {"\\ls1\\ilvl200", true, true, false, false},
        {"\\ls1\\ilvl-1", true, true, false, false},
        {"\\ls1\\ilvl-2147483648", true, true, false, false},
        {"\\ls2", true, false, false, false},  // its list id is not in the list table
        {"\\ls7", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        TRDRTFReader reader;
        int updates = 0;
        bool checked = false;
        reader.OnNewText = [&](TRDRTFReader& r, const QByteArray&, TRDRTFPosition) {
            const auto& para = r.State.Format.Para;
            const TRDRTFDocTables& tables = r.Tables;
            EXPECT_EQ(tables.OverrideOf(para) != nullptr, c.override_) << c.para.constData();
            EXPECT_EQ(tables.ListOf(para) != nullptr, c.list) << c.para.constData();
            EXPECT_EQ(tables.ListLevelOf(para) != nullptr, c.level) << c.para.constData();
            EXPECT_EQ(r.Tables.ListLevelOf(para) != nullptr, c.level) << c.para.constData();
            EXPECT_EQ(tables.OverrideLevelOf(para) != nullptr, c.overrideLevel) << c.para.constData();
            checked = true;
        };
        reader.OnUpdateMarker = [&updates](TRDRTFReader&) { ++updates; };
        ASSERT_EQ(NotesReadCode(reader, ListsTwoListsRtf + "\\pard" + c.para + " x\\par}"), rtf_ec_OK);
        EXPECT_TRUE(checked);
        // A list paragraph is told before and after its break and at the end.
        EXPECT_EQ(updates, c.override_ ? 3 : 0) << c.para.constData();
    }
}

TEST(RTFLists, HostileListsAndLevelTextsEndCleanly)
{
    const QByteArray inputs[] = {
        "{\\rtf1 \\pard\\ls7\\ilvl200 a\\par}",
        "{\\rtf1 {\\*\\listtable{\\list{\\listlevel{\\leveltext\\'09\\'00%\\'09;}}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1\\ilvl200 a\\par}",
        // Lists, levels and override levels outside their tables are skipped.
        "{\\rtf1 {\\list{\\listlevel x}}{\\listlevel y}{\\leveltext z}{\\lfolevel w}{\\listoverride v}a}",
        "{\\rtf1 {\\*\\listtable{\\listlevel{\\leveltext\\'05ab;}}}a}",
        "{\\rtf1 {\\pntxta x}{\\pntxtb y}a}",
    };
    for (const auto& rtf : inputs) {
        TNotesLog log;
        bool levelFound = false;
        log.reader.OnUpdateMarker = [&levelFound](TRDRTFReader& r) {
            levelFound = levelFound || r.Tables.ListLevelOf(r.State.Format.Para) != nullptr;
        };
        EXPECT_EQ(log.Read(rtf).back(), "P:a") << rtf.constData();
        EXPECT_EQ(log.code, rtf_ec_OK) << rtf.constData();
        EXPECT_FALSE(levelFound) << rtf.constData();
    }
}

TEST(RTFLists, LevelTextsGiveFormatStringsWithPlaceholdersForLevelsOnly)
{
    struct Case {
        QByteArray levelText;  // length byte first
        QByteArray main, alternative;
        QString shown;         // with the numbers "1".."9" of levels 0..8
    };
    const Case cases[] = {
        {QByteArray("\x03\x00.\x01", 4), "%s.%1:s", "%0:s.%1:s", "1.2"},
        {QByteArray("\x02\x08)", 3), "%8:s)", "%8:s)", "9)"},
        // A tab (byte 9) is text, not a placeholder for a tenth level.
        {QByteArray("\x02\x00\x09", 3), "%s\t", "%0:s\t", "1\t"},
        // A literal per cent sign stays one.
        {QByteArray("\x03\x00%%", 4), "%s%%%%", "%0:s%%%%", "1%%"},
        {QByteArray("\x02%\x00", 3), "%%%s", "%%%0:s", "%1"},
        {QByteArray("\x01", 1), "", "", ""},
        {QByteArray(), "", "", ""},
    };
    const QStringList numbers{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (const auto& c : cases) {
        QByteArray main, alternative;
        RTFLevelFormatStrings(c.levelText, main, alternative);
        EXPECT_EQ(main, c.main) << c.levelText.toHex().constData();
        EXPECT_EQ(alternative, c.alternative) << c.levelText.toHex().constData();
        EXPECT_EQ(RDFormat(QString::fromLatin1(main), numbers), c.shown) << c.levelText.toHex().constData();
        EXPECT_EQ(RDFormat(QString::fromLatin1(alternative), numbers), c.shown);
    }

    QByteArray main, alternative;
    RTFNumberingFormatStrings("(%", "%)", main, alternative);
    EXPECT_EQ(main, "(%%%s%%)");
    EXPECT_EQ(alternative, "(%%%0:s%%)");
    EXPECT_EQ(RDFormat(QString::fromLatin1(main), {"4"}), "(%4%)");
    EXPECT_EQ(RTFEscapePercent(QStringLiteral("5%")), QStringLiteral("5%%"));
}

TEST(RTFLists, WrittenMarkerTextsAreNotText)
{
    // The marker's text as its writer showed it is made again from the list.
    TNotesLog log;
    EXPECT_EQ(log.Read("{\\rtf1 {\\listtext 1.\\tab}x\\par{\\pntext\\f1 \\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}y}"),
              (TNotesEvents{"P:x", "P:y"}));
    EXPECT_EQ(log.code, rtf_ec_OK);
}
