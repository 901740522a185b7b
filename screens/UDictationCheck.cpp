/*
 * Runs a dictation test's data from start to saved record and turns the checked result into styled
 * text for display. A reset fills the items with reference sentences. A check then stores the
 * typed answers in those items, has CheckSentence mark them, sums their counts and finally takes
 * the clock, because the accuracy text needs the finished sums. The document builders and the
 * header read that same TSingleCheckTotalRes afterwards, so they show whatever the last reset or
 * check left in it. A document is built as paragraphs of runs that carry style numbers, and
 * CheckTextStyleDef resolves such a number to font and colours.
 */
#include "UDictationCheck.h"

#include "UCommonFun.h"
#include "UDataOperaterFun.h"

#include <algorithm>

const TCheckTextStyleDef& CheckTextStyleDef(int style)
{
    // The position in this table is the style number, so the rows must stay in the order of
    // TCheckTextStyle. The name cannot serve as a key, since the last two rows share one.
    static const TCheckTextStyleDef defs[CheckTextStyleCount] = {
        {QStringLiteral("RightSpell"), QStringLiteral("Arial"), 11, true, false, 0, -1, false},
        {QStringLiteral("WrongSpell"), QStringLiteral("Arial"), 11, true, true, 0x0000FF, -1, false},
        {QStringLiteral("CorrectSpell"), QStringLiteral("Arial"), 9, true, false, 0, -1, false},
        {QStringLiteral("OverSpell"), QStringLiteral("Arial"), 11, true, false, 0, 196604, false},
        {QStringLiteral("MissSpell"), QStringLiteral("Arial"), 11, true, false, 0, 57670, true},
        {QStringLiteral("ItemTitle"), QStringLiteral("宋体"), 11, false, false, 0, -1, false},
        {QStringLiteral("Font Style"), QStringLiteral("宋体"), 9, false, false, 0, -1, false},
        {QStringLiteral("Font Style"), QStringLiteral("宋体"), 11, true, false, 7456396, -1, false},
    };
    // A number out of range falls back to the nearest end: -3 gives row 0 and 12 gives row 7.
    return defs[std::clamp(style, 0, CheckTextStyleCount - 1)];
}

namespace {

// Collects the document from top to bottom. Add appends to the last paragraph, so NewParagraph
// must have been called at least once before it; on an empty Doc, last() is invalid.
class TDocBuilder {
public:
    TCheckDocument Doc;
    void NewParagraph(const QString& text, int style)
    {
        Doc.append(TCheckParagraph{CheckParaSpaced, {TCheckRun{text, style}}});
    }
    void Add(const QString& text, int style) { Doc.last().Runs.append(TCheckRun{text, style}); }
};

QString Num(qint64 n) { return QString::number(n); }

// The words a dialog shows for an item. The checker keeps no words for an
// empty answer (every reference word counts as missing); the learner is shown
// each of them in the missing style all the same, as the checker names them.
TWordeCheckItems ShownWords(const TSingleCheckItem& item)
{
    if (!item.Words.isEmpty() || item.WordCount <= 0)
        return item.Words;
    QStringList typed;
    SplitString(item.Answer, QStringLiteral(" "), typed);
    // Here the answer did hold words, so the empty list stands as the checker left it and nothing
    // is passed off as missing.
    if (!typed.isEmpty())
        return item.Words;
    QStringList reference;
    SplitString(item.Sentence, QStringLiteral(" "), reference);
    TWordeCheckItems missing;
    missing.reserve(reference.size());
    for (const QString& word : reference)
        missing.append(TWordeCheckItem{QString(), -1, NormalizeWord(word), wcMiss});
    return missing;
}

} // namespace

TCheckDocument BuildSingleCheckDocument(const TSingleCheckTotalRes& res, int rowIndex)
{
    TDocBuilder b;
    b.NewParagraph(QString(), csItemTitle);
    for (qsizetype i = 0; i < res.Items.size(); ++i) {
        // Skipping rows, rather than starting at rowIndex, keeps i as the item's true position:
        // rowIndex 2 is still numbered "3". A rowIndex past the end leaves just the opening empty
        // paragraph.
        if (rowIndex >= 0 && i != rowIndex)
            continue;
        const TSingleCheckItem& item = res.Items[i];
        b.NewParagraph(Num(i + 1) + QLatin1Char(' '), csNumber);
        b.Add(QStringLiteral("参照："), csItemTitle);
        b.Add(item.Sentence, csRightSpell);
        b.NewParagraph(QStringLiteral("  "), csNumber);
        b.Add(QStringLiteral("听写："), csItemTitle);
        b.Add(item.Answer, csRightSpell);
        b.NewParagraph(QStringLiteral("  "), csNumber);
        b.Add(QStringLiteral("校对："), csItemTitle);
        const TWordeCheckItems words = ShownWords(item);
        for (qsizetype j = 0; j < words.size(); ++j) {
            const TWordeCheckItem& w = words[j];
            // The blank goes between words. A wrong word's typed and corrected forms follow each
            // other without one, so that they read as a pair.
            if (j > 0)
                b.Add(QStringLiteral(" "), csRightSpell);
            switch (w.Code) {
            case wcRight: b.Add(w.AnswerWord, csRightSpell); break;
            case wcWrong:
                b.Add(w.AnswerWord, csWrongSpell);
                b.Add(w.ReferenceWord, csCorrectSpell);
                break;
            case wcOver: b.Add(w.AnswerWord, csOverSpell); break;
            case wcMiss: b.Add(w.ReferenceWord, csMissSpell); break;
            default: break;
            }
        }
        b.NewParagraph(QStringLiteral("  "), csNumber);
        b.Add(QStringLiteral("摘要："), csItemTitle);
        b.Add(QStringLiteral("正确率：（") + item.Accuracy + QStringLiteral("） "), csSummary);
        b.Add(QStringLiteral("错：（") + Num(item.WrongCount) + QStringLiteral("） "), csSummary);
        b.Add(QStringLiteral("漏：（") + Num(item.MissCount) + QStringLiteral("） "), csSummary);
        b.Add(QStringLiteral("单词：（") + Num(item.WordCount) + QStringLiteral("） "), csSummary);
        b.Add(QStringLiteral("次数：（") + Num(item.PlayCount) + QStringLiteral("）"), csSummary);
        b.NewParagraph(QString(), csItemTitle);
    }
    return b.Doc;
}

TCheckDocument BuildFreeCheckDocument(const TSingleCheckTotalRes& res, const QStringList& typedLines)
{
    TDocBuilder b;
    b.NewParagraph(QString(), csItemTitle);
    if (res.Items.isEmpty())
        return b.Doc;
    const auto wordsOf = [&](qsizetype line) {
        QStringList words;
        SplitString(typedLines[line], QStringLiteral(" "), words);
        return words;
    };
    // True while a typed line follows the given one. Every step to a further line is guarded by
    // it, which keeps wordsOf inside typedLines.
    const auto moreLines = [&](qsizetype line) { return typedLines.size() > line + 1; };
    QStringList lineWords;
    qsizetype line = 0;
    qsizetype placed = 0;
    // With a single typed line, or none, lineWords stays empty and the whole text remains in one
    // paragraph.
    if (moreLines(line))
        lineWords = wordsOf(line);
    for (const TWordeCheckItem& w : ShownWords(res.Items.first())) {
        // A blank typed line has no word that could complete it, so it is left here, before the
        // next word is written, and its paragraph stays without that word.
        if (lineWords.isEmpty() && moreLines(line)) {
            ++line;
            b.NewParagraph(QString(), csItemTitle);
            lineWords = wordsOf(line);
        }
        switch (w.Code) {
        case wcRight:
            b.Add(w.AnswerWord, csRightSpell);
            ++placed;
            break;
        case wcWrong:
            b.Add(w.AnswerWord, csWrongSpell);
            b.Add(w.ReferenceWord, csCorrectSpell);
            ++placed;
            break;
        case wcOver: b.Add(w.AnswerWord, csOverSpell); break;
        case wcMiss: b.Add(w.ReferenceWord, csMissSpell); break;
        default: break;
        }
        // For the lines "a b" and "c", all typed right, placed reaches 2 after "b": a paragraph
        // starts and the count returns to 0 for "c". After "c" no line follows, so a blank is
        // added and no empty paragraph trails. A missing word that comes after a line's last
        // placed word therefore opens the next paragraph.
        if (lineWords.size() == placed && moreLines(line)) {
            ++line;
            placed = 0;
            b.NewParagraph(QString(), csItemTitle);
            lineWords = wordsOf(line);
        } else {
            b.Add(QStringLiteral(" "), csRightSpell);
        }
    }
    return b.Doc;
}

TCheckHeader CheckHeaderOf(const TSingleCheckTotalRes& res)
{
    TCheckHeader h;
    h.RightCount = QStringLiteral("正确率（") + res.Accuracy + QStringLiteral("）");
    h.WordCount = QStringLiteral("单词总数（") + Num(res.WordCount) + QStringLiteral("）");
    h.WrongCount = QStringLiteral("（") + Num(res.WrongCount) + QStringLiteral("）");
    h.OverCount = QStringLiteral("（") + Num(res.OverCount) + QStringLiteral("）");
    h.MissCount = QStringLiteral("（") + Num(res.MissCount) + QStringLiteral("）");
    // Padding to eight characters lets the fixed positions 0, 3 and 6 be cut from a short or empty
    // text; an empty one reads as 00, 00 and 00. "00:01:05" gives 00, 01 and 05.
    const QString cost = res.CostTime.leftJustified(8, QLatin1Char('0'));
    h.TimeDesc = QStringLiteral("首次听写时间：") + res.StartTime.toString(QStringLiteral("yyyy年MM月dd日 hh:mm:ss")) +
                 QStringLiteral(" 持续时间：") + cost.mid(0, 2) + QStringLiteral("小时") + cost.mid(3, 2) +
                 QStringLiteral("分") + cost.mid(6, 2) + QStringLiteral("秒");
    return h;
}

bool SaveCheckResult(const TSingleCheckTotalRes& res)
{
    TSingleDictateRecord record;
    record.Name = SystemPara.UserInfo.UserName;
    record.Accuracy = res.Accuracy;
    record.DictateTime = res.StartTime;
    // The record takes the duration in whole seconds, not the clock text that the header shows.
    record.CostTime = res.CostSeconds;
    record.KeJianName = res.FileName;
    return AddSingleDictateRecord(record);
}

namespace {

void ResetTotals(TSingleCheckTotalRes& res, const QString& fileName)
{
    res.FileName = fileName;
    res.Accuracy = QStringLiteral("0%");
    res.RightCount = res.WrongCount = res.MissCount = res.OverCount = 0;
    // The start time is set at reset and left alone by the checks, so checking again does not move
    // it.
    res.StartTime = QDateTime::currentDateTime();
    res.CostSeconds = 0;
}

// Has to run before AddCounts, which only adds: without it a second check of the same test would
// double the sums. Accuracy and StartTime are kept.
void ClearCounts(TSingleCheckTotalRes& res, const QString& fileName)
{
    res.FileName = fileName;
    res.WordCount = res.RightCount = res.WrongCount = res.MissCount = res.OverCount = 0;
}

void AddCounts(TSingleCheckTotalRes& res, const TSingleCheckItem& item)
{
    res.WordCount += item.WordCount;
    res.RightCount += item.RightCount;
    res.WrongCount += item.WrongCount;
    res.MissCount += item.MissCount;
    res.OverCount += item.OverCount;
}

// Call it after the last AddCounts, since it derives the accuracy from RightCount and WordCount.
void TakeClock(TSingleCheckTotalRes& res, const QString& clock)
{
    qint32 ms = 0;
    try {
        // The clock has no milliseconds, so they are appended to form a full subtitle time. A text
        // that makes the parser throw counts as zero seconds, while CostTime still keeps it as
        // given.
        ms = SrtTimeToMSec(clock + QStringLiteral(",000"));
    } catch (...) {
        ms = 0;
    }
    res.CostSeconds = ms / 1000;
    res.CostTime = clock;
    if (res.WordCount > 0)
        res.Accuracy = AccuracyText(res.RightCount, res.WordCount);
}

} // namespace

void ResetSingleTest(TSingleCheckTotalRes& res, const QString& fileName, const QStringList& sentences)
{
    // Capturing by reference is enough, because the overload calls the function before it returns
    // and does not store it.
    ResetSingleTest(res, fileName, sentences.size(), [&sentences](qsizetype i) { return sentences.at(i); });
}

void ResetFreeTest(TSingleCheckTotalRes& res, const QString& fileName, const QStringList& sentences)
{
    ResetFreeTest(res, fileName, sentences.size(), [&sentences](qsizetype i) { return sentences.at(i); });
}

void ResetSingleTest(TSingleCheckTotalRes& res, const QString& fileName, qsizetype count,
                     const std::function<QString(qsizetype)>& sentence)
{
    ResetTotals(res, fileName);
    // Emptying the list first makes the resize create fresh items, so no answer or count of the
    // previous test survives.
    res.Items.clear();
    res.Items.reserve(count);  // exactly (a resize alone rounds the block up)
    res.Items.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        res.Items[i].Sentence = sentence(i);
}

void ResetFreeTest(TSingleCheckTotalRes& res, const QString& fileName, qsizetype count,
                   const std::function<QString(qsizetype)>& sentence)
{
    ResetTotals(res, fileName);
    TSingleCheckItem item;
    for (qsizetype i = 0; i < count; ++i)
        item.Sentence += QLatin1Char(' ') + sentence(i);
    // The list gets exactly one item even when count is 0; its sentence is then empty.
    res.Items = {item};
}

void CheckAllSingle(TSingleCheckTotalRes& res, const QString& fileName, const QStringList& answers,
                    const QString& clock)
{
    ClearCounts(res, fileName);
    // With five items and three answers, the first three are checked and summed; the other two
    // keep their earlier marks but add nothing to the totals. Surplus answers are ignored.
    const qsizetype n = std::min(answers.size(), res.Items.size());
    for (qsizetype r = 0; r < n; ++r) {
        TSingleCheckItem& item = res.Items[r];
        item.Answer = answers[r];
        CheckSentence(item);
        AddCounts(res, item);
    }
    TakeClock(res, clock);
}

void CheckAllFree(TSingleCheckTotalRes& res, const QString& fileName, const QStringList& lines,
                  const QString& clock)
{
    ClearCounts(res, fileName);
    // Without a preceding reset there is no reference, so an item with an empty sentence is added
    // for first() to refer to.
    if (res.Items.isEmpty())
        res.Items.append(TSingleCheckItem{});
    TSingleCheckItem& item = res.Items.first();
    item.Answer = lines.join(QLatin1Char(' '));
    CheckSentence(item);
    AddCounts(res, item);
    TakeClock(res, clock);
}

QString NextClockText(const QString& clock)
{
    qint32 ms = 0;
    try {
        ms = SrtTimeToMSec(clock + QStringLiteral(",000"));
    } catch (...) {
        ms = 0;
    }
    // "00:00:59" becomes 59000 ms, then 60000, and the first eight characters of the result are
    // "00:01:00", without the milliseconds. A clock that cannot be parsed goes on from zero, at
    // one second.
    return MSecToSrtTime(ms + 1000).left(8);
}

QString AnswerFromEditorText(const QString& text)
{
    qsizetype end = text.size();
    // Comparing character codes with the blank also drops tabs, line ends and other control
    // characters at the end. Leading blanks stay.
    while (end > 0 && text[end - 1] <= QLatin1Char(' '))
        --end;
    QString answer = text.left(end);
    // Breaks inside the text vanish without a blank in their place, so "ab", a line break and "cd"
    // become the single word "abcd".
    answer.remove(QLatin1Char('\r'));
    answer.remove(QLatin1Char('\n'));
    return answer;
}
