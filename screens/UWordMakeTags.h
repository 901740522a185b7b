#pragma once

// The courseware makers' tag list: one entry per line of the line editor,
// holding the line's time tags, its Chinese line and a copy of its English
// text, and the line operations that keep the entries in step with the
// editor's lines when keys join, split, cut or paste lines, and when the
// buttons add, delete or stamp a line.
//
// The model knows nothing of the editor: an operation takes the editor's
// lines as they stand (the item texts, in the editor's bytes, so that the
// offsets the editor reports fit them) and answers what the key handler
// does with the key and the editor. Offsets are the editor's item offsets:
// 1 before a line's first byte, length + 1 after its last.
//
// The audio maker keeps one tag a line ("[mm:ss.cc]"); the video maker two,
// a start and an end ("[hh:mm:ss,mmm]"). Where the rules speak of "the tag"
// it is the start tag; a line whose start tag is still the empty tag is an
// untouched line.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <algorithm>
#include <vector>

enum class TWordMakeKind { Audio, Video };

// One line of a maker.
struct TWordMakeLine {
    QString StartTag;   // with brackets
    QString EndTag;     // with brackets; the video maker only
    QString China;
    QByteArray English; // a copy of the editor's line, refreshed by the operations
};

// A selection as the editor reports it (not normalised: the start can lie
// after the end).
struct TWordMakeBounds {
    int StartLine = 0;
    int StartOffset = 1;
    int EndLine = 0;
    int EndOffset = 1;
};

// What the key handler does after an operation: swallow the key (set it to
// 0 so that the editor does nothing with it), and rebuild the editor from
// the entries' English with the caret at (Line, Offset), or clear the
// editor's undo history (its recorded steps would no longer match the
// entries).
struct TWordMakeEdit {
    bool Swallow = false;
    bool Rebuild = false;
    bool ClearUndo = false;
    // Enter dropped the empty last line (the Chinese box is emptied).
    bool DroppedLastLine = false;
    int Line = 0;
    int Offset = 1;
};

class TWordMakeTags {
public:
    explicit TWordMakeTags(TWordMakeKind kind = TWordMakeKind::Audio);

    TWordMakeKind Kind() const { return FKind; }
    // The tag of a new, untouched line: "[00:00.00]" or "[00:00:00,000]".
    QString EmptyTag() const;
    // A new line: both tags empty tags (the given start tag when there is
    // one), no Chinese, no English.
    TWordMakeLine NewLine(const QString& startTag = QString()) const;
    bool IsUntouched(int line) const;

    int Count() const { return static_cast<int>(FLines.size()); }
    bool IsEmpty() const { return FLines.empty(); }
    TWordMakeLine& operator[](int line) { return FLines[static_cast<size_t>(line)]; }
    const TWordMakeLine& operator[](int line) const { return FLines[static_cast<size_t>(line)]; }
    const std::vector<TWordMakeLine>& Lines() const { return FLines; }
    void Clear();
    // Drops the last count entries (every entry when there are fewer).
    void DropLast(int count);
    void Append(TWordMakeLine line);
    // Room for count lines at once: a long list appended in steps moves
    // none of them on the way (the steps stay alike).
    void Reserve(int count) { FLines.reserve(static_cast<size_t>(std::max(0, count))); }
    // The English of every entry, one editor line each.
    std::vector<QByteArray> EnglishLines() const;

    // Every entry's English := the editor's line, empty where the editor
    // has no such line.
    void SyncEnglish(const std::vector<QByteArray>& editorLines);
    // The texts (English and Chinese) of the entries from `from` on move to
    // `to` on; the entries left behind at the end get empty texts. Tags do
    // not move.
    void ShiftTexts(int from, int to);

    // Backspace at the start of line `line` (> 0; the key handler deals
    // with line 0 and with the other caret places). An untouched line goes
    // with its entry and the editor joins it; any other line keeps its tag
    // in place while its texts join the line above and the texts below move
    // up, leaving the last line empty.
    TWordMakeEdit BackspaceAtLineStart(int line, const std::vector<QByteArray>& editorLines);
    // Delete at the end of line `line`, without a selection: the next
    // line's texts join it and the texts below move up; an untouched last
    // line left empty goes.
    TWordMakeEdit DeleteAtLineEnd(int line, const std::vector<QByteArray>& editorLines);

    // The key-down of a cut or delete of a selection: the bounds are kept
    // and the English of the lines it touches trimmed as the cut leaves
    // them. The editor then cuts.
    void BeginCut(const TWordMakeBounds& bounds, const std::vector<QByteArray>& editorLines);
    bool CutPending() const { return FCutPending; }
    const TWordMakeBounds& CutBounds() const { return FCutBounds; }
    // The key-up of that cut: over several lines the end line's rest joins
    // the start line, the texts below move up, and the editor is rebuilt
    // with the same number of lines (the emptied ones at the end).
    TWordMakeEdit EndCut();

    // Enter, after the editor split a line and put the caret at the start
    // of the new line `line`. The tags stay with their positions, the
    // Chinese lines move down with their text; an empty last line is
    // dropped (the answer's DroppedLastLine).
    TWordMakeEdit SplitBefore(int line, const std::vector<QByteArray>& editorLines);

    // After the editor pasted: entries are added for new lines, or the
    // editor is rebuilt with one line per entry when it lost lines.
    TWordMakeEdit AfterPaste(int caretLine, int caretOffset, const std::vector<QByteArray>& editorLines);

    // "增加时间标签": a new line after `line`, tagged `startTag`; the
    // editor is rebuilt with the caret on it.
    TWordMakeEdit AddLineAfter(int line, const QString& startTag, const std::vector<QByteArray>& editorLines);
    // "删除时间标签": the entry of `line` goes (the editor's line with it).
    // The list never empties: deleting the only line leaves one untouched
    // empty line, as the editor keeps one.
    bool DeleteLine(int line);

    // F9 in the audio maker: the line's tag := tag (line 0 keeps its tag).
    // Returns the line the caret moves to (the next one when it exists),
    // or -1 when it stays.
    int Stamp(int line, const QString& tag);
    // F9 in the video maker: the first press on a line stamps its start,
    // the second its end and moves on; while a start waits for its end,
    // F9 on another line does nothing. Returns the line the caret moves
    // to, or -1.
    int StampStartEnd(int line, const QString& tag);
    int PendingStartLine() const { return FPendingStartLine; }
    void ResetPendingStart() { FPendingStartLine = -1; }

private:
    TWordMakeKind FKind;
    std::vector<TWordMakeLine> FLines;
    bool FCutPending = false;
    TWordMakeBounds FCutBounds;
    int FPendingStartLine = -1;
};
