/*
 * Works on a plain list of entries and answers with a TWordMakeEdit that tells the caller what to
 * do with the key and the editor. The English copies go stale while the user types, so an
 * operation that joins, cuts or adds lines takes the editor's lines in through SyncEnglish before
 * it works on the texts; Rebuild then asks for the editor to be refilled from the entries. Joins
 * and cuts move texts with ShiftTexts and leave the tags at their positions. Two states outlive a
 * call: the cut that BeginCut opens and EndCut closes, and the line whose start stamp waits for
 * its end in StampStartEnd.
 */
#include "UWordMakeTags.h"

#include <algorithm>
#include <utility>

TWordMakeTags::TWordMakeTags(TWordMakeKind kind) : FKind(kind) {}

QString TWordMakeTags::EmptyTag() const
{
    return FKind == TWordMakeKind::Audio ? QStringLiteral("[00:00.00]") : QStringLiteral("[00:00:00,000]");
}

TWordMakeLine TWordMakeTags::NewLine(const QString& startTag) const
{
    TWordMakeLine line;
    line.StartTag = startTag.isNull() ? EmptyTag() : startTag;
    if (FKind == TWordMakeKind::Video)
        line.EndTag = EmptyTag();
    return line;
}

bool TWordMakeTags::IsUntouched(int line) const
{
    // Only the start tag is compared: a line with Chinese or an end tag still counts as untouched,
    // and so does one stamped with exactly the empty tag.
    return line >= 0 && line < Count() && (*this)[line].StartTag == EmptyTag();
}

void TWordMakeTags::Clear()
{
    FLines.clear();
    // Both pending states hold line indexes into the old list, so they must go with it.
    FCutPending = false;
    FPendingStartLine = -1;
}

void TWordMakeTags::DropLast(int count)
{
    FLines.erase(FLines.end() - std::clamp<std::ptrdiff_t>(count, 0, std::ssize(FLines)), FLines.end());
}

void TWordMakeTags::Append(TWordMakeLine line)
{
    FLines.push_back(std::move(line));
}

std::vector<QByteArray> TWordMakeTags::EnglishLines() const
{
    std::vector<QByteArray> lines;
    lines.reserve(FLines.size());
    for (const TWordMakeLine& line : FLines)
        lines.push_back(line.English);
    return lines;
}

void TWordMakeTags::SyncEnglish(const std::vector<QByteArray>& editorLines)
{
    // The entries set the length: editor lines beyond the last entry are ignored, and no entry is
    // added or dropped.
    for (size_t i = 0; i < FLines.size(); ++i)
        FLines[i].English = i < editorLines.size() ? editorLines[i] : QByteArray();
}

void TWordMakeTags::ShiftTexts(int from, int to)
{
    const int last = Count() - 1;
    if (to < 0)
        return;
    // The ascending copy needs `to` to lie before `from`, as the callers here pass it; otherwise
    // it would read entries already overwritten. With texts a, b, c, d, from 2 and to 1 give a, c,
    // d, and the loop below empties the fourth.
    while (from <= last && to <= last) {
        FLines[static_cast<size_t>(to)].China = FLines[static_cast<size_t>(from)].China;
        FLines[static_cast<size_t>(to)].English = FLines[static_cast<size_t>(from)].English;
        ++from;
        ++to;
    }
    for (int i = to; i <= last; ++i) {
        FLines[static_cast<size_t>(i)].China.clear();
        FLines[static_cast<size_t>(i)].English.clear();
    }
}

TWordMakeEdit TWordMakeTags::BackspaceAtLineStart(int line, const std::vector<QByteArray>& editorLines)
{
    TWordMakeEdit edit;
    if (line <= 0 || line >= Count()) {
        // Line 0 (nothing before it) and lines without an entry are left
        // alone: the key does nothing.
        edit.Swallow = true;
        return edit;
    }
    // Swallow stays false on this path: the key must still reach the editor, whose own join
    // removes the line that belongs to the erased entry.
    if (IsUntouched(line)) {
        // The untouched line leaves with its entry; the editor joins it.
        FLines.erase(FLines.begin() + line);
        edit.ClearUndo = true;
        return edit;
    }
    edit.Swallow = true;
    SyncEnglish(editorLines);
    TWordMakeLine& current = (*this)[line];
    // A stamped line without English swallows the key and keeps its tag and its Chinese.
    if (current.English.isEmpty())
        return edit;
    TWordMakeLine& above = (*this)[line - 1];
    edit.Line = line - 1;
    // Taken before the texts are joined: with "abc" above, the caret goes to offset 4, where the
    // two texts meet.
    edit.Offset = static_cast<int>(above.English.size()) + 1;
    above.China += current.China;
    above.English += current.English;
    if (line == Count() - 1) {
        current.China.clear();
        current.English.clear();
    } else {
        ShiftTexts(line + 1, line);
    }
    edit.Rebuild = true;
    return edit;
}

TWordMakeEdit TWordMakeTags::DeleteAtLineEnd(int line, const std::vector<QByteArray>& editorLines)
{
    TWordMakeEdit edit;
    edit.Swallow = true;
    if (line < 0 || line >= Count() - 1)
        return edit;
    SyncEnglish(editorLines);
    TWordMakeLine& current = (*this)[line];
    const TWordMakeLine& next = (*this)[line + 1];
    edit.Line = line;
    edit.Offset = static_cast<int>(current.English.size()) + 1;
    current.China += next.China;
    current.English += next.English;
    if (line + 1 == Count() - 1) {
        TWordMakeLine& last = (*this)[line + 1];
        last.China.clear();
        last.English.clear();
    } else {
        ShiftTexts(line + 2, line + 1);
    }
    // Tested after the shift, when the last entry may have become empty. Lines "ab" and "cd", the
    // second untouched, end as the single entry "abcd"; had the second been stamped, it would stay
    // as an empty line with its tag.
    if (Count() > 1 && FLines.back().English.isEmpty() && IsUntouched(Count() - 1))
        FLines.pop_back();
    edit.Rebuild = true;
    return edit;
}

void TWordMakeTags::BeginCut(const TWordMakeBounds& bounds, const std::vector<QByteArray>& editorLines)
{
    FCutPending = true;
    FCutBounds = bounds;
    SyncEnglish(editorLines);
    if (bounds.StartLine == bounds.EndLine) {
        if (bounds.StartLine < 0 || bounds.StartLine >= Count())
            return;
        const int from = std::min(bounds.StartOffset, bounds.EndOffset);
        const int to = std::max(bounds.StartOffset, bounds.EndOffset);
        QByteArray& english = (*this)[bounds.StartLine].English;
        // Offsets count from 1 and the end offset is exclusive: 2 to 4 in "hello" removes "el" and
        // leaves "hlo".
        if (from >= 1 && from - 1 < english.size())
            english.remove(from - 1, to - from);
        return;
    }
    TWordMakeBounds ordered = bounds;
    if (ordered.StartLine > ordered.EndLine) {
        std::swap(ordered.StartLine, ordered.EndLine);
        std::swap(ordered.StartOffset, ordered.EndOffset);
    }
    // EndCut relies on the start line coming first, so the ordered bounds replace the raw ones.
    FCutBounds = ordered;
    if (ordered.StartLine < 0 || ordered.EndLine >= Count())
        return;
    const auto at = [&editorLines](int line) {
        return line < static_cast<int>(editorLines.size()) ? editorLines[static_cast<size_t>(line)] : QByteArray();
    };
    // Cutting from offset 3 of "hello" to offset 3 of "world" leaves "he" and "rld" here. Lines
    // between them keep their English until EndCut, which makes "herld" of the two ends.
    const QByteArray startText = at(ordered.StartLine);
    (*this)[ordered.StartLine].English = ordered.StartOffset <= 1 ? QByteArray() : startText.left(ordered.StartOffset - 1);
    const QByteArray endText = at(ordered.EndLine);
    QByteArray& endEnglish = (*this)[ordered.EndLine].English;
    if (ordered.EndOffset >= endText.size() + 1)
        endEnglish.clear();
    else
        endEnglish = endText.mid(std::max(0, ordered.EndOffset - 1));
}

TWordMakeEdit TWordMakeTags::EndCut()
{
    TWordMakeEdit edit;
    if (!FCutPending)
        return edit;
    // Cleared before the checks, so a second key-up finds no cut and changes nothing.
    FCutPending = false;
    const TWordMakeBounds b = FCutBounds;
    // A cut inside one line needs no more work: BeginCut already trimmed its entry and the number
    // of lines is unchanged.
    if (b.StartLine == b.EndLine || b.StartLine < 0 || b.EndLine >= Count())
        return edit;
    edit.Swallow = true;
    (*this)[b.StartLine].English += (*this)[b.EndLine].English;
    for (int i = b.StartLine + 1; i <= b.EndLine; ++i)
        (*this)[i].English.clear();
    // This moves the Chinese as well: the start line keeps its own, while that of the other cut
    // lines is overwritten or cleared.
    ShiftTexts(b.EndLine + 1, b.StartLine + 1);
    edit.Rebuild = true;
    edit.Line = b.StartLine;
    edit.Offset = b.StartOffset;
    return edit;
}

TWordMakeEdit TWordMakeTags::SplitBefore(int line, const std::vector<QByteArray>& editorLines)
{
    TWordMakeEdit edit;
    if (line < 0)
        return edit;
    if (line >= Count()) {
        // A new last line.
        Append(NewLine());
        edit.ClearUndo = true;
        return edit;
    }
    FLines.insert(FLines.begin() + line, NewLine());
    for (int i = line; i <= Count() - 2; ++i) {
        (*this)[i].StartTag = (*this)[i + 1].StartTag;
        (*this)[i].EndTag = (*this)[i + 1].EndTag;
    }
    TWordMakeLine& last = FLines.back();
    last.StartTag = EmptyTag();
    if (FKind == TWordMakeKind::Video)
        last.EndTag = EmptyTag();
    // The editor's lines are those after the split, so the last entry's index, counted with the
    // inserted one, is compared with the same line there.
    const int lastLine = Count() - 1;
    if (lastLine < static_cast<int>(editorLines.size()) && editorLines[static_cast<size_t>(lastLine)].isEmpty()) {
        // The empty line at the end makes room for the split: it goes.
        FLines.pop_back();
        SyncEnglish(editorLines);
        edit.Rebuild = true;
        edit.DroppedLastLine = true;
        edit.Line = line;
        edit.Offset = 1;
        return edit;
    }
    // The English is not refreshed on this path; the new entry's copy stays empty until a later
    // SyncEnglish.
    edit.ClearUndo = true;
    return edit;
}

TWordMakeEdit TWordMakeTags::AfterPaste(int caretLine, int caretOffset, const std::vector<QByteArray>& editorLines)
{
    TWordMakeEdit edit;
    const int lines = static_cast<int>(editorLines.size());
    // New entries go at the end, so existing tags and Chinese keep their positions even when the
    // paste was higher up. With fewer lines the entries stay: 3 entries against 2 lines give the
    // third empty English, and the rebuild restores its line. Equal counts change nothing.
    if (lines > Count()) {
        while (Count() < lines)
            Append(NewLine());
        SyncEnglish(editorLines);
    } else if (lines < Count()) {
        SyncEnglish(editorLines);
        edit.Rebuild = true;
        edit.Line = caretLine;
        edit.Offset = caretOffset;
    }
    return edit;
}

TWordMakeEdit TWordMakeTags::AddLineAfter(int line, const QString& startTag, const std::vector<QByteArray>& editorLines)
{
    TWordMakeEdit edit;
    SyncEnglish(editorLines);
    // A line of -1 inserts at the front, and one past the end appends.
    const int at = std::clamp(line + 1, 0, Count());
    TWordMakeLine added = NewLine(startTag);
    // A line added here waits for its end: the save rejects it until then.
    if (FKind == TWordMakeKind::Video)
        added.EndTag.clear();
    FLines.insert(FLines.begin() + at, std::move(added));
    edit.Rebuild = true;
    edit.Line = at;
    edit.Offset = 1;
    return edit;
}

bool TWordMakeTags::DeleteLine(int line)
{
    if (line < 0 || line >= Count())
        return false;
    FLines.erase(FLines.begin() + line);
    if (FPendingStartLine == line)
        FPendingStartLine = -1;
    else if (FPendingStartLine > line)
        --FPendingStartLine;
    if (FLines.empty())
        Append(NewLine());
    return true;
}

int TWordMakeTags::Stamp(int line, const QString& tag)
{
    if (line < 0 || line >= Count())
        return -1;
    if (line > 0)
        (*this)[line].StartTag = tag;
    return line + 1 < Count() ? line + 1 : -1;
}

int TWordMakeTags::StampStartEnd(int line, const QString& tag)
{
    if (line < 0 || line >= Count())
        return -1;
    // The second press on the waiting line ends the wait even on the last line, where -1 leaves
    // the caret in place.
    if (FPendingStartLine == line) {
        (*this)[line].EndTag = tag;
        FPendingStartLine = -1;
        return line + 1 < Count() ? line + 1 : -1;
    }
    // The first press also returns -1, so the caret stays for the end stamp.
    if (FPendingStartLine == -1) {
        (*this)[line].StartTag = tag;
        FPendingStartLine = line;
    }
    return -1;
}
