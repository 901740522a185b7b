/*
 * Checks the RTF keyword table through its two access steps: FindRTFKeyword turns a word into an
 * index, negative when there is none, and RTFKeyword turns an index into the entry. The table is
 * shared state, sorted once for the whole process, so the order of the tests matters: the thread
 * test can only race for that sort while nothing has looked up a word before it. The later tests
 * then check the order and number of entries, words that must miss, and the fields of sample
 * entries.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interchange/RDRTFKeywords.h"

namespace {

// Joins both steps and turns a negative index into null, so callers must check the pointer before
// reading a field.
const TRDRTFsymbol* Kw(std::string_view keyword)
{
    const int i = FindRTFKeyword(keyword);
    return i < 0 ? nullptr : &RTFKeyword(i);
}

}  // namespace

// First in the program: the threads race for the first sort.
TEST(RTFKeywords, FirstUseFromManyThreadsGivesOneTable)
{
    // Each thread looks up on a table that may still be being sorted by another.
    std::vector<std::thread> threads;
    // The start value -2 is neither an index nor the -1 of a missed lookup, so a failure shows
    // whether a thread found nothing or never stored a result.
    std::vector<int> found(8, -2);
    // The vector keeps its size while the threads run and each thread writes only its own element,
    // so the results need no lock. The index is captured by value because the loop goes on
    // changing it.
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&found, t] { found[t] = FindRTFKeyword("pard"); });
    // Joining comes before the results are read; it makes the writes of the threads visible here.
    for (auto& thread : threads)
        thread.join();
    for (int index : found) {
        ASSERT_GE(index, 0);
        EXPECT_EQ(RTFKeyword(index).Keyword, "pard");
    }
}

TEST(RTFKeywords, EveryEntryIsFoundAndTheTableIsSortedOrdinally)
{
    // The loop reads entries by index before its first lookup, so the order must be settled here,
    // also when this test runs alone.
    SortRTFKeywordsOnce();
    // A multiset keeps duplicates, so its size counts entries, not different words.
    std::multiset<std::string> names;
    for (int i = 0; i < RTFKeywordCount; ++i) {
        const auto& e = RTFKeyword(i);
        ASSERT_FALSE(e.Keyword.empty()) << "entry " << i;
        names.insert(std::string(e.Keyword));
        // Equal neighbours are allowed because the word listed twice stands next to itself once
        // sorted.
        if (i > 0) {
            EXPECT_LE(RTFKeyword(i - 1).Keyword, e.Keyword) << i;
        }
        const int found = FindRTFKeyword(e.Keyword);
        ASSERT_GE(found, 0) << e.Keyword;
        // Compares words, not indexes: for the doubled word the lookup may land on either entry.
        EXPECT_EQ(RTFKeyword(found).Keyword, e.Keyword);
    }
    // One keyword is listed twice; every other one once.
    EXPECT_EQ(names.size(), 440u);
    EXPECT_EQ(names.count("pnuld"), 2u);
    // Dropping duplicates leaves 440 - 1 = 439, which proves that no word but "pnuld" repeats.
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 439u);
}

TEST(RTFKeywords, UnknownWordsAreNotFound)
{
    // Capitals, words before the first entry, after the last, between two
    // entries, longer than any, empty, and an embedded NUL.
    for (std::string_view word : std::initializer_list<std::string_view>{"B", "Par", "PAR", "", "!", "\x01", "zzzz", "~~", "ulthdashddd", "brdrs2",
                                  "parx", "pa", "a", std::string_view("b\0", 2),
                                  "averyveryverylongkeywordthatnoentryhasatall"}) {
        // A match must be exact: "pa" only begins the entry "par", and "parx" only extends it. The
        // two-byte "b" with a NUL must not be cut to the entry "b".
        EXPECT_EQ(FindRTFKeyword(word), -1) << std::string(word);
    }
}

TEST(RTFKeywords, EntriesCarryKindTargetAndDefault)
{
    struct Case {
        const char* keyword;
        TRDRTFKind kind;
        // Its meaning depends on the kind: a character code, a special action, a destination or a
        // property.
        int32_t target;
        // For wide characters this holds the Unicode value: "~" has target 32 and 0x00A0 here.
        int32_t def;
        // Not derivable from the default: "fs" has 24 with false, "ulnone" has 0 with true.
        bool useDef;
        TRDRTFAffects affects;
    };
    const Case cases[] = {
        {"par", rtf_kwd_Char, 10, 0, false, rtf_af_None},
        {"\r", rtf_kwd_Char, 10, 0, false, rtf_af_None},
        {"\n", rtf_kwd_Char, 10, 0, false, rtf_af_None},
        {"line", rtf_kwd_Char, 13, 0, false, rtf_af_None},
        {"~", rtf_kwd_WideChar, 32, 0x00A0, false, rtf_af_None},
        {"\\", rtf_kwd_Char, 92, 0, false, rtf_af_None},
        {"ldblquote", rtf_kwd_WideChar, 147, 0x201C, false, rtf_af_None},
        {"-", rtf_kwd_WideChar, 173, 0x00AD, false, rtf_af_None},
        {"emspace", rtf_kwd_WideChar, 32, 0x2003, false, rtf_af_None},
        {"bin", rtf_kwd_Spec, rtf_spec_Bin, 0, false, rtf_af_None},
        {"'", rtf_kwd_Spec, rtf_spec_Hex, 0, false, rtf_af_None},
        {"*", rtf_kwd_Spec, rtf_spec_SkipDest, 0, false, rtf_af_None},
        {"fonttbl", rtf_kwd_Dest, rdsFontTable, 0, false, rtf_af_None},
        {"result", rtf_kwd_Dest, rdsObjResult, 0, false, rtf_af_None},
        {"nonesttables", rtf_kwd_Dest, rdsSkip, 0, false, rtf_af_None},
        {"listtext", rtf_kwd_Dest, rdsSkip, 0, false, rtf_af_None},
        {"themedata", rtf_kwd_Dest, rdsSkip, 0, false, rtf_af_None},
        {"bkmkend", rtf_kwd_Dest, rdsSkip, 0, false, rtf_af_None},
        {"b", rtf_kwd_Prop, ipropBold, 1, false, rtf_af_CharProp},
        {"fs", rtf_kwd_Prop, ipropFontSize, 24, false, rtf_af_CharProp},
        {"ulnone", rtf_kwd_Prop, ipropUnderline, 0, true, rtf_af_CharProp},
        {"ulthdashdd", rtf_kwd_Prop, ipropUnderlineType, 12, false, rtf_af_CharProp},
        {"super", rtf_kwd_Prop, ipropSScript, 2, true, rtf_af_CharProp},
        {"dn", rtf_kwd_Prop, ipropVShiftDown, 6, false, rtf_af_CharProp},
        {"deff", rtf_kwd_Prop, ipropDefFont, 0, false, rtf_af_None},
        {"cpg", rtf_kwd_Prop, ipropFontCodePage, 0, false, rtf_af_None},
        {"qj", rtf_kwd_Prop, ipropJust, 3, true, rtf_af_ParaProp},
        {"chbrdr", rtf_kwd_Prop, ipropCharBorder, 0, true, rtf_af_None},
        {"brdroutset", rtf_kwd_Prop, ipropBorderType, 27, true, rtf_af_ParaProp},
        {"tlth", rtf_kwd_Prop, ipropTabLeader, 4, true, rtf_af_ParaProp},
        {"itap", rtf_kwd_Prop, ipropItap, 1, false, rtf_af_None},
        {"headery", rtf_kwd_Prop, ipropHeaderY, 720, false, rtf_af_None},
        {"paperh", rtf_kwd_Prop, ipropPaperHeight, 15480, false, rtf_af_None},
        {"uc", rtf_kwd_Prop, ipropUnicodeSkip, 1, false, rtf_af_None},
        {"wbitmap", rtf_kwd_Prop, ipropPicType, 7, true, rtf_af_None},
        {"pnlvlblt", rtf_kwd_Prop, ipropPNLevel, 11, true, rtf_af_None},
        {"pnulnone", rtf_kwd_Prop, ipropPNUnderline, 0, true, rtf_af_None},
        {"nestrow", rtf_kwd_Prop, ipropRowEnd, 1, true, rtf_af_None},
        {"clvmrg", rtf_kwd_Prop, ipropCellVMerge, 2, true, rtf_af_None},
        {"clcbpatraw", rtf_kwd_Prop, ipropCellColor, 0, false, rtf_af_None},
        {"trwWidth", rtf_kwd_Prop, ipropRowWidth, 0, false, rtf_af_None},
        {"clbrdrb", rtf_kwd_Prop, ipropCellBorderSide, 3, true, rtf_af_ParaProp},
        {"richdoccbh", rtf_kwd_Prop, ipropRichDocCellHeight, 0, false, rtf_af_None},
    };
    for (const auto& c : cases) {
        const auto* e = Kw(c.keyword);
        // Stops the test at a missing word, since the checks below dereference the entry.
        ASSERT_NE(e, nullptr) << c.keyword;
        EXPECT_EQ(e->Kind, c.kind) << c.keyword;
        EXPECT_EQ(e->Target, c.target) << c.keyword;
        EXPECT_EQ(e->DefValue, c.def) << c.keyword;
        EXPECT_EQ(e->UseDef, c.useDef) << c.keyword;
        EXPECT_EQ(e->Affects, c.affects) << c.keyword;
    }
}
