// The makers' tag list without an editor: each case plays the editor's part
// (the lines it holds before the key, and what it does when the key goes
// on) and checks the entries, and what the key handler is told to do.

#include <gtest/gtest.h>

#include "UWordMakeTags.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<QByteArray>;

struct TTagsRow {
    QString Tag;
    QString China;
    QByteArray English;
};

TWordMakeTags MakeTags(const std::vector<TTagsRow>& rows, TWordMakeKind kind = TWordMakeKind::Audio)
{
    TWordMakeTags tags(kind);
    for (const TTagsRow& row : rows) {
        TWordMakeLine line = tags.NewLine(row.Tag);
        line.China = row.China;
        line.English = row.English;
        tags.Append(line);
    }
    return tags;
}

std::vector<TTagsRow> RowsOf(const TWordMakeTags& tags)
{
    std::vector<TTagsRow> rows;
    for (const TWordMakeLine& line : tags.Lines())
        rows.push_back({line.StartTag, line.China, line.English});
    return rows;
}

std::string Show(const std::vector<TTagsRow>& rows)
{
    std::string text;
    for (const TTagsRow& row : rows)
        text += row.Tag.toStdString() + " " + row.China.toStdString() + " '" + row.English.toStdString() + "'\n";
    return text;
}

const QString E = QStringLiteral("[00:00.00]");
const QString T1 = QStringLiteral("[00:01.00]");
const QString T4 = QStringLiteral("[00:04.00]");
const QString T7 = QStringLiteral("[00:07.00]");

// The lines one, two, three with their Chinese lines; the third tag given.
std::vector<TTagsRow> ThreeLines(const QString& thirdTag)
{
    return {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {thirdTag, QStringLiteral("三"), "three"}};
}

struct TKeyCase {
    const char* Name;
    std::vector<TTagsRow> Before;
    TLines Editor;                                   // the editor's lines before the key
    std::function<TWordMakeEdit(TWordMakeTags&)> Key; // the operation, as the handler runs it
    bool Swallow;
    bool Rebuild;
    int Line, Offset;                                 // the caret of a rebuild
    std::vector<TTagsRow> After;
};

class TWordMakeKeyTest : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(TWordMakeKeyTest, KeepsOneEntryPerLineWithTagsInPlace)
{
    const TKeyCase& c = GetParam();
    TWordMakeTags tags = MakeTags(c.Before);
    const TWordMakeEdit edit = c.Key(tags);
    EXPECT_EQ(edit.Swallow, c.Swallow);
    EXPECT_EQ(edit.Rebuild, c.Rebuild);
    if (c.Rebuild) {
        EXPECT_EQ(edit.Line, c.Line);
        EXPECT_EQ(edit.Offset, c.Offset);
    }
    EXPECT_EQ(Show(RowsOf(tags)), Show(c.After));
}

TLines Texts(std::initializer_list<const char*> lines)
{
    TLines result;
    for (const char* line : lines)
        result.emplace_back(line);
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TWordMakeKeyTest,
    ::testing::Values(
        // Backspace at the start of "two": the texts join and move up, the
        // tags keep their places and the last line is left empty.
        TKeyCase{"BackspaceJoinsTwo", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.BackspaceAtLineStart(1, Texts({"one", "two", "three"})); },
                 true, true, 0, 4,
                 {{T1, QStringLiteral("一二"), "onetwo"}, {T4, QStringLiteral("三"), "three"}, {T7, "", ""}}},
        // The same on the last line: it empties, keeping its tag.
        TKeyCase{"BackspaceJoinsLast", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.BackspaceAtLineStart(2, Texts({"one", "two", "three"})); },
                 true, true, 1, 4,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二三"), "twothree"}, {T7, "", ""}}},
        // An untouched third line goes with its entry; the editor joins it.
        TKeyCase{"BackspaceUntouchedGoes", ThreeLines(E), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.BackspaceAtLineStart(2, Texts({"one", "two", "three"})); },
                 false, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}}},
        // A stamped empty line: nothing happens (its English is what the
        // editor holds, not the stale copy).
        TKeyCase{"BackspaceEmptyStampedLine", ThreeLines(T7), Texts({"one", "two", ""}),
                 [](TWordMakeTags& t) { return t.BackspaceAtLineStart(2, Texts({"one", "two", ""})); },
                 true, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, QStringLiteral("三"), ""}}},
        // Line 0 has nothing before it.
        TKeyCase{"BackspaceLineZero", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.BackspaceAtLineStart(0, Texts({"one", "two", "three"})); },
                 true, false, 0, 0, ThreeLines(T7)},
        // Delete at the end of line 0: line 1 joins it, line 2 moves up.
        TKeyCase{"DeleteAtLineEnd", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.DeleteAtLineEnd(0, Texts({"one", "two", "three"})); },
                 true, true, 0, 4,
                 {{T1, QStringLiteral("一二"), "onetwo"}, {T4, QStringLiteral("三"), "three"}, {T7, "", ""}}},
        // The same with an untouched last line: it goes once emptied.
        TKeyCase{"DeleteAtLineEndDropsUntouchedLast", ThreeLines(E), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.DeleteAtLineEnd(0, Texts({"one", "two", "three"})); },
                 true, true, 0, 4,
                 {{T1, QStringLiteral("一二"), "onetwo"}, {T4, QStringLiteral("三"), "three"}}},
        // Delete at the end of the last line does nothing.
        TKeyCase{"DeleteAtLastLineEnd", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.DeleteAtLineEnd(2, Texts({"one", "two", "three"})); },
                 true, false, 0, 0, ThreeLines(T7)},
        // Enter in the middle of line 1 of 0, 1, 2 (the editor now holds
        // four lines, the caret at the start of line 2): the tags stay in
        // place, the second half has no Chinese, the old line 2 keeps its.
        TKeyCase{"EnterSplitsLineOne", ThreeLines(T7), Texts({"one", "tw", "o", "three"}),
                 [](TWordMakeTags& t) { return t.SplitBefore(2, Texts({"one", "tw", "o", "three"})); },
                 false, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, "", ""},
                  {E, QStringLiteral("三"), "three"}}},
        // The same with an empty last line: it makes room and goes.
        TKeyCase{"EnterDropsEmptyLastLine",
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, "", ""}},
                 Texts({"one", "t", "wo", ""}),
                 [](TWordMakeTags& t) { return t.SplitBefore(2, Texts({"one", "t", "wo", ""})); },
                 false, true, 2, 1,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "t"}, {T7, "", "wo"}}},
        // Enter at the end of the last line: a new untouched line.
        TKeyCase{"EnterAfterLastLine", ThreeLines(T7), Texts({"one", "two", "three", ""}),
                 [](TWordMakeTags& t) { return t.SplitBefore(3, Texts({"one", "two", "three", ""})); },
                 false, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, QStringLiteral("三"), "three"},
                  {E, "", ""}}},
        // Ctrl+V of three lines into the last line: two untouched entries
        // at the end.
        TKeyCase{"PasteThreeLinesIntoLast", ThreeLines(T7), Texts({"one", "two", "threea", "b", "c"}),
                 [](TWordMakeTags& t) { return t.AfterPaste(4, 2, Texts({"one", "two", "threea", "b", "c"})); },
                 false, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, QStringLiteral("三"), "threea"},
                  {E, "", "b"}, {E, "", "c"}}},
        // A paste over a selection that left fewer lines: one line per
        // entry again, the caret where it was.
        TKeyCase{"PasteLeavingFewerLines", ThreeLines(T7), Texts({"onx"}),
                 [](TWordMakeTags& t) { return t.AfterPaste(0, 4, Texts({"onx"})); },
                 false, true, 0, 4,
                 {{T1, QStringLiteral("一"), "onx"}, {T4, QStringLiteral("二"), ""}, {T7, QStringLiteral("三"), ""}}},
        // A cut from "o|ne" down to "th|ree" (selected upwards, as the
        // editor reports it): the count of entries stays, the rest of the
        // end line joins the start line, the emptied line is at the end.
        TKeyCase{"CutAcrossLinesKeepsCount", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) {
                     t.BeginCut({2, 3, 0, 2}, Texts({"one", "two", "three"}));
                     return t.EndCut();
                 },
                 true, true, 0, 2,
                 {{T1, QStringLiteral("一"), "oree"}, {T4, "", ""}, {T7, "", ""}}},
        // A cut over lines 0 and 1 of four: the lines after move up.
        TKeyCase{"CutMovesLinesUp",
                 {{T1, "a", "one"}, {T4, "b", "two"}, {T7, "c", "three"}, {E, "d", "four"}},
                 Texts({"one", "two", "three", "four"}),
                 [](TWordMakeTags& t) {
                     t.BeginCut({0, 4, 1, 4}, Texts({"one", "two", "three", "four"}));
                     return t.EndCut();
                 },
                 true, true, 0, 4,
                 {{T1, "a", "one"}, {T4, "c", "three"}, {T7, "d", "four"}, {E, "", ""}}},
        // A cut inside one line: the editor alone does it.
        TKeyCase{"CutInsideLine", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) {
                     t.BeginCut({1, 3, 1, 1}, Texts({"one", "two", "three"}));
                     return t.EndCut();
                 },
                 false, false, 0, 0,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "o"}, {T7, QStringLiteral("三"), "three"}}},
        // "增加时间标签" on line 0 and on the last line.
        TKeyCase{"AddAfterFirst", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.AddLineAfter(0, QStringLiteral("[00:02.50]"), Texts({"one", "two", "three"})); },
                 false, true, 1, 1,
                 {{T1, QStringLiteral("一"), "one"}, {QStringLiteral("[00:02.50]"), "", ""}, {T4, QStringLiteral("二"), "two"},
                  {T7, QStringLiteral("三"), "three"}}},
        TKeyCase{"AddAfterLast", ThreeLines(T7), Texts({"one", "two", "three"}),
                 [](TWordMakeTags& t) { return t.AddLineAfter(2, QStringLiteral("[00:09.00]"), Texts({"one", "two", "three"})); },
                 false, true, 3, 1,
                 {{T1, QStringLiteral("一"), "one"}, {T4, QStringLiteral("二"), "two"}, {T7, QStringLiteral("三"), "three"},
                  {QStringLiteral("[00:09.00]"), "", ""}}}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.Name); });

// The entries meet the editor again: the lines a rebuild writes are the
// lines the editor would hold had it done the edit itself, for every
// multi-line cut of a four-line text (both directions).
TEST(WordMakeTagsTest, CutsAcrossLinesLeaveTheEditorsText)
{
    const TLines lines = Texts({"alpha", "bravo", "charlie", "delta"});
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            if (a == b)
                continue;
            for (int ao = 1; ao <= lines[size_t(a)].size() + 1; ao += 2)
                for (int bo = 1; bo <= lines[size_t(b)].size() + 1; bo += 3) {
                    TWordMakeTags tags = MakeTags({{T1, "", ""}, {T4, "", ""}, {T7, "", ""}, {E, "", ""}});
                    tags.BeginCut({a, ao, b, bo}, lines);
                    const TWordMakeEdit edit = tags.EndCut();
                    ASSERT_TRUE(edit.Rebuild);
                    // What the editor's own cut leaves.
                    const int sl = std::min(a, b), el = std::max(a, b);
                    const int so = a < b ? ao : bo, eo = a < b ? bo : ao;
                    TLines expected;
                    for (int i = 0; i < sl; ++i)
                        expected.push_back(lines[size_t(i)]);
                    expected.push_back(lines[size_t(sl)].left(so - 1) + lines[size_t(el)].mid(eo - 1));
                    for (int i = el + 1; i < 4; ++i)
                        expected.push_back(lines[size_t(i)]);
                    while (expected.size() < 4)
                        expected.emplace_back();
                    EXPECT_EQ(tags.EnglishLines(), expected) << a << ":" << ao << " " << b << ":" << bo;
                    EXPECT_EQ(edit.Line, sl);
                    EXPECT_EQ(edit.Offset, so);
                    EXPECT_EQ(tags[0].StartTag, T1);
                    EXPECT_EQ(tags[3].StartTag, E);
                }
        }
}

TEST(WordMakeTagsTest, AudioStampSkipsLineZeroAndStaysOnTheLast)
{
    TWordMakeTags tags = MakeTags(ThreeLines(T7));
    const QString now = QStringLiteral("[00:05.12]");
    // Line 0 only moves on.
    EXPECT_EQ(tags.Stamp(0, now), 1);
    EXPECT_EQ(tags[0].StartTag, T1);
    // A middle line is stamped and moves on.
    EXPECT_EQ(tags.Stamp(1, now), 2);
    EXPECT_EQ(tags[1].StartTag, now);
    // The last line is stamped and the caret stays.
    EXPECT_EQ(tags.Stamp(2, QStringLiteral("[00:06.00]")), -1);
    EXPECT_EQ(tags[2].StartTag, QStringLiteral("[00:06.00]"));
    // No caret line: nothing.
    EXPECT_EQ(tags.Stamp(-1, now), -1);
}

TEST(WordMakeTagsTest, VideoStampTakesTwoPressesALine)
{
    TWordMakeTags tags(TWordMakeKind::Video);
    for (int i = 0; i < 6; ++i)
        tags.Append(tags.NewLine());
    EXPECT_EQ(tags[0].EndTag, QStringLiteral("[00:00:00,000]"));
    const QString s = QStringLiteral("[00:00:03,000]"), e = QStringLiteral("[00:00:04,500]");
    // F9, F9 on line 3: start, then end and on to line 4.
    EXPECT_EQ(tags.StampStartEnd(3, s), -1);
    EXPECT_EQ(tags.PendingStartLine(), 3);
    EXPECT_EQ(tags.StampStartEnd(3, e), 4);
    EXPECT_EQ(tags[3].StartTag, s);
    EXPECT_EQ(tags[3].EndTag, e);
    EXPECT_EQ(tags.PendingStartLine(), -1);
    // A start pending on line 3 blocks F9 on line 5 until the caret is back.
    tags.StampStartEnd(3, QStringLiteral("[00:00:07,000]"));
    EXPECT_EQ(tags.StampStartEnd(5, QStringLiteral("[00:00:08,000]")), -1);
    EXPECT_EQ(tags[5].StartTag, QStringLiteral("[00:00:00,000]"));
    EXPECT_EQ(tags[5].EndTag, QStringLiteral("[00:00:00,000]"));
    EXPECT_EQ(tags.StampStartEnd(3, QStringLiteral("[00:00:09,000]")), 4);
    EXPECT_EQ(tags[3].EndTag, QStringLiteral("[00:00:09,000]"));
    // Line 0 is stamped like any other; the last line stays.
    tags.StampStartEnd(0, s);
    EXPECT_EQ(tags[0].StartTag, s);
    tags.ResetPendingStart();
    tags.StampStartEnd(5, s);
    EXPECT_EQ(tags.StampStartEnd(5, e), -1);
    EXPECT_EQ(tags[5].EndTag, e);
}

TEST(WordMakeTagsTest, VideoAddedLineWaitsForItsEndAndKeysMoveBothTags)
{
    TWordMakeTags tags(TWordMakeKind::Video);
    for (const char* english : {"a", "b", "c"}) {
        TWordMakeLine line = tags.NewLine(QStringLiteral("[00:00:01,000]"));
        line.EndTag = QStringLiteral("[00:00:02,000]");
        line.English = english;
        tags.Append(line);
    }
    // A line added by "增加时间标签" has an empty end tag, filled later.
    tags.AddLineAfter(0, QStringLiteral("[00:00:05,000]"), Texts({"a", "b", "c"}));
    ASSERT_EQ(tags.Count(), 4);
    EXPECT_EQ(tags[1].StartTag, QStringLiteral("[00:00:05,000]"));
    EXPECT_TRUE(tags[1].EndTag.trimmed().isEmpty());
    // Enter splitting line 0: both tags stay in place, the new last line
    // gets two empty tags.
    tags.SplitBefore(1, Texts({"", "a", "", "b", "c"}));
    ASSERT_EQ(tags.Count(), 5);
    EXPECT_EQ(tags[1].StartTag, QStringLiteral("[00:00:05,000]"));
    EXPECT_TRUE(tags[1].EndTag.isEmpty());
    EXPECT_EQ(tags[4].StartTag, QStringLiteral("[00:00:00,000]"));
    EXPECT_EQ(tags[4].EndTag, QStringLiteral("[00:00:00,000]"));
    // Deleting a line below the pending start moves the pending line up.
    tags.StampStartEnd(3, QStringLiteral("[00:00:06,000]"));
    tags.DeleteLine(1);
    EXPECT_EQ(tags.PendingStartLine(), 2);
    // Deleting every line leaves the one untouched line the editor keeps.
    while (tags.Count() > 1)
        tags.DeleteLine(0);
    tags.DeleteLine(0);
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_TRUE(tags.IsUntouched(0));
    EXPECT_EQ(tags.PendingStartLine(), -1);
}

} // namespace
