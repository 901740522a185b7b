/*
 * Reads RTF from a device in one pass and hands its text, pictures, tables, notes and fields to
 * callbacks in document order. Parse sorts the bytes: braces save and restore State, a backslash
 * starts a control word, and other bytes go to PutChar, which acts on the current
 * State.Destination. Text gathers in FPendingAnsi or FPendingUnicode until FlushText delivers it
 * with the formatting then in State, so whatever changes formatting or delivers something else has
 * to flush first. FPendingPosition says how the next piece joins on: new paragraph, new line or
 * continuation. Steps return an rtf_ec code, and the first one that is not rtf_ec_OK ends the
 * parse.
 */
#include "interchange/RDRTF.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include <filesystem>
#include <stdexcept>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>

#include "Pictures.h"
#include "core/RDGraphUtils.h"
#include "core/RDMarkup.h"
#include "styles/RDTextStyles.h"

namespace {

// Also the step of progress reports, as Refill reports once per block it reads.
constexpr int RTFBlockSize = 4096;
// Five blocks: input of up to 20480 bytes is read without progress calls.
constexpr int64_t RTFProgressThreshold = 20480;
// Letters kept of a control word; a longer one is unknown anyway.
constexpr int RTFMaxKeywordLength = 64;

bool RTFIsLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Gives -1 for a byte that is no hex digit; callers test for a negative value, as 0 is a valid
// digit.
int RTFHexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Surrogate pairs stay; a surrogate without its partner becomes U+FFFD.
QString RTFRepairSurrogates(const QString& text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // A valid pair such as D83D DE00 is stepped over as a whole; without the extra step its
        // low half would be looked at alone next and replaced.
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Past the pair test a surrogate has no partner: a high one at the end or before something
        // else, or a low one with no high one before it.
        if (c.isSurrogate())
            result[i] = QChar(0xFFFD);
    }
    return result;
}

}  // namespace

// Takes over all of the saved state but the bookmark name. A name may be spread over inner groups,
// and the part collected in one of them has to survive its closing brace.
void TRDRTFReaderState::Assign(const TRDRTFReaderState& source)
{
    // Kept aside first, since the assignment of the whole object overwrites it.
    const QByteArray bookmark = BookmarkName;
    *this = source;
    BookmarkName = bookmark;
}

TRDRTFReader::TRDRTFReader()
{
    SortRTFKeywordsOnce();
}

TRDRTFReader::~TRDRTFReader() = default;

// Puts the reader back to the point before the first byte, so that one reader can read several
// documents. Whatever is gathered during a parse must be cleared here, or it leaks into the next
// document; settings made by the caller stay.
void TRDRTFReader::Reset()
{
    SortRTFKeywordsOnce();
    // The highlight mode is a setting that lives among the document's tables, so it is carried
    // over their replacement.
    const TRDRTFHighlight highlight = Tables.ConvertHighlight;
    Tables = TRDRTFDocTables();
    Tables.ConvertHighlight = highlight;
    FSaved.clear();
    FDeepGroups.clear();
    FDeepDepth = 0;
    // -1 stands for no paragraph mark that a cell end could follow; 0 would be a real depth.
    FParaMarkDepth = -1;
    State = TRDRTFReaderState();
    FPendingAnsi.clear();
    FPendingUnicode.clear();
    // The first piece of a document begins a paragraph.
    FPendingPosition = rtf_ts_NewPara;
    FPushedBack = false;
    CodePage = RTFAnsiCodePage;
    // RTF assumes one fallback character after each Unicode word until told otherwise.
    FUnicodeSkip = 1;
    FSkipCount = 0;
    FDepth = 0;
    TableLevel = 0;
    FHiddenChanging = false;
    FSkipDestMark = false;
    FStarPending = false;
    FBinCount = 0;
    FHexNibbles = 0;
    FHexByte = 0;
    FPicture.reset();
    FObject.reset();
    FShpPictInserted = false;
    FObjectInserted = false;
    FIncludedPictureDone = false;
    FIncludedGraphic.reset();
    FMarker.reset();
    FMarkerForSection = false;
    FNumberingLevel = 0;
    RowAlignment = 0;
    RowAlignmentGiven = false;
    // 0 means not set by the caller. The screen's value is then filled in and stays for later
    // documents.
    if (PixelsPerInch == 0)
        PixelsPerInch = GetScreenPixelsPerInch();
}

// Runs one document through Parse and turns exceptions into a result code, so that a throwing
// callback does not leave the reader half set up. The device stays the caller's; the reader holds
// its address only during the call.
uint8_t TRDRTFReader::Read(QIODevice& stream)
{
    FStream = &stream;
    // A sequential device has no size, so what is available now is taken. The percentage is then
    // rough, and Refill clamps it to 0 to 100.
    FSize = stream.isSequential() ? stream.bytesAvailable() : stream.size();
    Reset();
    FBuffer.clear();
    FBufPos = 0;
    // Decided once, so that the starting, running and ending reports come together or not at all.
    FReportProgress = FSize > RTFProgressThreshold && static_cast<bool>(OnProgress);
    uint8_t result = rtf_ec_OK;
    try {
        if (FReportProgress)
            OnProgress(*this, rdprtfprStarting, 0);
        result = Parse();
    } catch (...) {
        result = rtf_ec_Exception;
    }
    // The end is reported after a failed parse too, so a receiver that opened a progress display
    // can close it.
    if (FReportProgress) {
        try {
            OnProgress(*this, rdprtfprEnding, 0);
        } catch (...) {
            // An exception from the last report counts only when nothing failed before; an earlier
            // error code is the more useful one.
            if (result == rtf_ec_OK)
                result = rtf_ec_Exception;
        }
    }
    FStream = nullptr;
    return result;
}

// Gives the next byte, false at the end of the input. A byte given back is repeated from FLastChar
// instead of moving FBufPos back, which would fail when the byte was the last of a block already
// replaced.
bool TRDRTFReader::GetChar(uint8_t& c)
{
    if (FPushedBack) {
        FPushedBack = false;
        c = FLastChar;
        return true;
    }
    if (FBufPos >= FBuffer.size() && !Refill())
        return false;
    c = static_cast<uint8_t>(FBuffer.at(FBufPos++));
    FLastChar = c;
    return true;
}

// Replaces the used up buffer by the next block. Callers have to be done with the old bytes, as
// pointers into them no longer hold.
bool TRDRTFReader::Refill()
{
    {
        if (FReportProgress && FSize > 0) {
            // 64 bits: the product overflows 32 bits past 21 MB.
            const int64_t percent = std::clamp<int64_t>(FStream->pos() * 100 / FSize, 0, 100);
            // The position is taken before the read, so the first report is 0, and for 40960 bytes
            // the third is 8192 * 100 / 40960 = 20.
            OnProgress(*this, rdprtfprRunning, static_cast<uint8_t>(percent));
        }
        FBuffer = FStream->read(RTFBlockSize);
        FBufPos = 0;
        // A read that gives nothing, at the end or after a device error, ends the input.
        return !FBuffer.isEmpty();
    }
}

// A byte given back still has to be read, even when both the buffer and the device are used up.
bool TRDRTFReader::AtEnd() const
{
    return !FPushedBack && FBufPos >= FBuffer.size() && FStream->atEnd();
}

// The main loop. It sends each byte where the input mode and the byte itself call for, until the
// outermost group closes, the input ends or a step fails. Afterwards it ends the tables still open
// and checks that the braces matched.
uint8_t TRDRTFReader::Parse()
{
    uint8_t code = rtf_ec_OK;
    uint8_t c = 0;
    bool closed = false;
    // The last thing read opened a group.
    bool groupStart = false;
    while (!closed && !AtEnd()) {
        if (!GetChar(c))
            break;
        if (FDepth < 0)
            return rtf_ec_StackUnderflow;
        // True for the one byte right after an opening brace; the flag is cleared before the byte
        // is handled, and only a brace or a line break sets it again.
        const bool afterBrace = groupStart;
        groupStart = false;
        // Tested before anything else, because binary data may hold braces and backslashes that
        // mean nothing.
        if (State.InputMode == rim_Binary) {
            code = ReadBinary(c);
        } else if (c == '{') {
            // A brace ends the run of fallback characters after a Unicode word, even when fewer
            // came than announced.
            FSkipCount = 0;
            code = PushGroup();
            groupStart = true;
        } else if (c == '*' && afterBrace && State.InputMode == rim_Normal && FSkipCount == 0) {
            // Text unless a control word follows: the next keyword decides.
            uint8_t next = 0;
            // Looks one byte ahead. At the end of the input there is no next byte, and the star is
            // put out as text.
            if (GetChar(next)) {
                UngetChar();
                FStarPending = next == '\\';
            }
            if (!FStarPending)
                code = PutChar(c);
        } else if (c == '}') {
            FSkipCount = 0;
            code = PopGroup();
            // The end of the outermost group ends the document; bytes after it are not read.
            closed = code == rtf_ec_OK && FDepth == 0;
        } else if (c == '\\') {
            code = ParseKeyword();
        } else if (c == 13 || c == 10) {
            // Line breaks in the file are layout, not text. One between a brace and a star does
            // not part them, so the flag is handed on.
            groupStart = afterBrace;
            continue;
        } else if (State.InputMode == rim_Normal) {
            if (FSkipCount > 0)
                --FSkipCount;
            else
                code = PutChar(c);
        } else {
            const int v = RTFHexValue(c);
            if (v < 0)
                return rtf_ec_InvalidHex;
            // High digit first: "e9" gives 0x0E, then 0x0E << 4 | 9 = 0xE9.
            FHexByte = static_cast<uint8_t>((FHexByte << 4) | v);
            if (++FHexNibbles == 2) {
                State.InputMode = rim_Normal;
                FHexNibbles = 0;
                // A byte written in hex counts as one fallback character, not as its two digits.
                if (FSkipCount > 0)
                    --FSkipCount;
                else
                    code = PutChar(FHexByte);
            }
        }
        if (code != rtf_ec_OK)
            return code;
    }
    UpdateMarker();
    // DoTable does not change TableLevel, so each open level gets one forced end, the innermost
    // first; the receiver's answer is not asked for.
    for (int level = TableLevel; level > 0; --level)
        DoTable(rdf_tbl_TableForcedEnd);
    Tables.Colors.RemoveUnfinished();
    if (FDepth < 0)
        return rtf_ec_StackUnderflow;
    if (FDepth > 0)
        return rtf_ec_UnmatchedBrace;
    // Bytes that no closing group has delivered, such as those of input without any braces, go out
    // here.
    if (!FPendingAnsi.isEmpty())
        return PutTextChar(0, true, true);
    return rtf_ec_OK;
}

// Reads what follows a backslash: one character that is no letter, or a word of letters with an
// optional signed number. It leaves the input at the first byte that does not belong to it and
// passes the result to DoKeyword.
uint8_t TRDRTFReader::ParseKeyword()
{
    if (AtEnd())
        return rtf_ec_EndOfFile;
    uint8_t c = 0;
    if (!GetChar(c))
        return rtf_ec_EndOfFile;
    // A control symbol is a single character, takes no number and has no closing space, so nothing
    // after it is consumed.
    if (!RTFIsLetter(c))
        return DoKeyword(QByteArray(1, static_cast<char>(c)), 0, false);

    QByteArray keyword(1, static_cast<char>(c));
    bool more = false;
    while (GetChar(c)) {
        if (!RTFIsLetter(c)) {
            more = true;
            break;
        }
        // The letters past the limit are still read, as they would otherwise turn up as text.
        if (keyword.size() < RTFMaxKeywordLength)
            keyword.append(static_cast<char>(c));
        else
            keyword[RTFMaxKeywordLength - 1] = '?';  // never a known word
    }
    // The input ended inside the word, so there is neither a number nor a byte to give back.
    if (!more)
        return DoKeyword(keyword, 0, false);

    bool negative = false;
    if (c == '-') {
        negative = true;
        if (!GetChar(c))
            return DoKeyword(keyword, 0, false);
    }
    bool hasParam = false;
    bool overflow = false;
    int64_t value = 0;
    more = true;
    while (c >= '0' && c <= '9') {
        hasParam = true;
        // Once too large, the digits are only consumed, which keeps the 64-bit value from
        // overflowing. The bound is one above INT_MAX so that -2147483648 still gets through; the
        // range check below refuses the positive one.
        if (!overflow) {
            value = value * 10 + (c - '0');
            overflow = value > int64_t(INT_MAX) + 1;
        }
        if (!GetChar(c)) {
            more = false;
            break;
        }
    }
    // One space after a word belongs to the word and is dropped; anything else is read again.
    // "\\b0 x" gives the text "x", while in "\\b0\\i" the second backslash goes back to the main
    // loop.
    if (more && c != ' ')
        UngetChar();
    if (negative)
        value = -value;
    // A number out of range counts as 0 but still as given, so hasParam stays true and the word's
    // default is not used.
    if (overflow || value > INT_MAX || value < INT_MIN)
        value = 0;
    return DoKeyword(keyword, hasParam ? static_cast<int32_t>(value) : 0, hasParam);
}

// Carries out one control word. The order matters: a star before the word is settled first, then
// the callback may add text or take the word over, and only then does the keyword table decide.
uint8_t TRDRTFReader::DoKeyword(const QByteArray& keyword, int32_t param, bool hasParam)
{
    const int index = FindRTFKeyword(std::string_view(keyword.constData(), static_cast<size_t>(keyword.size())));
    if (FStarPending) {
        // "{*\word": the star is the mark of a destination, or of an
        // unknown word (a destination the reader does not know); before
        // anything else it is text.
        FStarPending = false;
        const TRDRTFsymbol* known = index >= 0 ? &RTFKeyword(index) : nullptr;
        if (!known || known->Kind == rtf_kwd_Dest
            || (known->Kind == rtf_kwd_Spec && known->Target == rtf_spec_SkipDest)) {
            // For a known destination the mark has no effect, since it is cleared before the table
            // is used; for an unknown word it makes the group be skipped.
            FSkipDestMark = true;
        } else if (const uint8_t code = PutChar('*')) {
            return code;
        }
    }
    if (OnTranslateKeyword) {
        QByteArray text;
        bool doDefault = true;
        OnTranslateKeyword(*this, keyword, param, hasParam, text, doDefault);
        // The text goes through PutChar byte by byte and so lands in the current destination, just
        // as text from the file would.
        for (char b : std::as_const(text))
            if (const uint8_t code = PutChar(static_cast<uint8_t>(b)))
                return code;
        if (!doDefault) {
            // The word is taken; a "\*" before it must not reach the next one.
            FSkipDestMark = false;
            return rtf_ec_OK;
        }
    }
    // Taken and cleared at once, so that the mark holds for this one word.
    const bool skipMark = FSkipDestMark;
    FSkipDestMark = false;
    // An unknown word is passed over and the text around it is kept. After a star mark it names a
    // destination, so the rest of its group is skipped until PopGroup restores the outer one.
    if (index < 0) {
        if (skipMark)
            State.Destination = rds_Skip;
        return rtf_ec_OK;
    }
    const TRDRTFsymbol& sym = RTFKeyword(index);
    switch (sym.Kind) {
    case rtf_kwd_Char:
        // A word that stands for a character counts as one fallback character.
        if (FSkipCount > 0) {
            --FSkipCount;
            return rtf_ec_OK;
        }
        return PutChar(static_cast<uint8_t>(sym.Target));
    case rtf_kwd_WideChar:
        if (FSkipCount > 0) {
            --FSkipCount;
            return rtf_ec_OK;
        }
        return PutKeywordChar(sym);
    case rtf_kwd_Dest:
        return ChangeDestination(static_cast<TRDRTFDestination>(sym.Target));
    case rtf_kwd_Prop: {
        // Some words have a fixed value and ignore a number; the others use their default only
        // when none is written.
        const int32_t value = (sym.UseDef || !hasParam) ? sym.DefValue : param;
        // Text before the word must go out in the old formatting: in "ab\\b cd" the "ab" is
        // delivered before bold is set. Closing tables is not allowed here, as formatting alone
        // does not show that text outside the table follows.
        if (State.Destination == rds_Norm && sym.Affects == rtf_af_CharProp) {
            if (const uint8_t code = PutTextChar(0, false, true))
                return code;
        }
        return SetProperty(static_cast<TRDRTFPropertyId>(sym.Target), value);
    }
    case rtf_kwd_Spec:
        // Handled before the test for skipped groups: there too the bytes have to be counted off,
        // or braces inside the data would be taken for groups.
        if (sym.Target == rtf_spec_Bin) {
            // A count of 0 or less would never run out: no binary mode.
            if (hasParam && param > 0) {
                FBinCount = param;
                State.InputMode = rim_Binary;
            }
            return rtf_ec_OK;
        }
        if (State.Destination == rds_Skip)
            return rtf_ec_OK;
        if (sym.Target == rtf_spec_Hex) {
            State.InputMode = rim_Hex;
            FHexNibbles = 0;
            FHexByte = 0;
        } else {
            // The star written as a control symbol marks the next word.
            FSkipDestMark = true;
        }
        return rtf_ec_OK;
    }
    return rtf_ec_BadTable;
}

// Saves the state for PopGroup to bring back. Two stores are used: full copies in FSaved down to
// RTFMaxGroupDepth, and small counted marks in FDeepGroups below that, so the memory used by
// nested braces stays bounded.
uint8_t TRDRTFReader::PushGroup()
{
    if (FDepth >= RTFMaxGroupDepth) {
        // Too deep to copy the formatting once more: the group is read on
        // in the formatting in force, only what is not formatting kept.
        TRDRTFGroupMark mark;
        mark.Destination = State.Destination;
        mark.InputMode = State.InputMode;
        mark.InNote = State.InNote;
        mark.SkipFieldResult = State.SkipFieldResult;
        mark.HeaderFooter = State.HeaderFooter;
        mark.FieldInstruction = State.FieldInstruction;
        mark.InTable = State.Format.Para.InTable;
        mark.NestingLevel = State.Format.Para.NestingLevel;
        // Groups opened one in another with nothing between that changes
        // their state share one mark, counted; past RTFMaxDeepGroupMarks
        // marks every deeper group is counted into the last.
        if (!FDeepGroups.empty()
            && (FDeepGroups.back().SameState(mark) || FDeepGroups.size() >= static_cast<size_t>(RTFMaxDeepGroupMarks)))
            ++FDeepGroups.back().Count;
        else
            FDeepGroups.push_back(std::move(mark));
        ++FDeepDepth;
    } else {
        FSaved.push_back(std::make_unique<TRDRTFReaderState>(State));
        ++FDepth;
    }
    // Digits or binary data do not run on into a new group; the old mode comes back when the group
    // closes.
    State.InputMode = rim_Normal;
    // A group directly inside the style sheet is one style. Groups further inside start out as
    // rds_StyleSheetEntry and add to the same style.
    if (State.Destination == rds_StyleSheet) {
        Tables.StyleSheet.AddEntry();
        State.Destination = rds_StyleSheetEntry;
    }
    return rtf_ec_OK;
}

// Closes a group in two halves: first everything that needs the inner state (pending text, the end
// of its destination, of a header or a style), then the outer state is restored and what depends
// on it follows. Moving a step from one half to the other gives it the wrong formatting or table
// level.
uint8_t TRDRTFReader::PopGroup()
{
    // Deep groups lie inside all the saved ones, so while there is a mark the closing group is a
    // deep one.
    const bool deep = !FDeepGroups.empty();
    if (!deep && FSaved.empty()) {
        FDepth = -1;
        return rtf_ec_StackUnderflow;
    }
    // What the enclosing group gives back: all of its state, or, for a group
    // past the depth kept, all but the formatting.
    TRDRTFReaderState* saved = deep ? nullptr : FSaved.back().get();
    TRDRTFGroupMark* mark = deep ? &FDeepGroups.back() : nullptr;
    const TRDRTFDestState savedDestination = deep ? mark->Destination : saved->Destination;
    QByteArray& savedInstruction = deep ? mark->FieldInstruction : saved->FieldInstruction;
    bool& savedSkipResult = deep ? mark->SkipFieldResult : saved->SkipFieldResult;
    const int savedHeaderFooter = deep ? mark->HeaderFooter : saved->HeaderFooter;
    const bool savedInNote = deep ? mark->InNote : saved->InNote;
    // The outermost group is closing: its formatting is still in force for the last marker update
    // and for the callback.
    if (!deep && FSaved.size() == 1) {
        UpdateMarker();
        if (OnEndParsing)
            OnEndParsing(*this);
    }
    const TRDRTFDestState closing = State.Destination;
    // A style is described by the formatting in force when its group closes, so it is taken before
    // the outer state returns.
    if (!deep && closing == rds_StyleSheetEntry && savedDestination == rds_StyleSheet
        && !Tables.StyleSheet.Entries.empty()) {
        auto& entry = Tables.StyleSheet.Entries.back();
        entry.Char = State.Format.Char;
        entry.Para = State.Format.Para;
    }
    if (closing == rds_FldInst) {
        // Inner groups of an instruction ("{\\fldinst {\\i SEQ} x}") add to it too.
        FEnclosingInstruction = savedInstruction;
        // The text collected so far moves out to the enclosing group. At the end of the whole
        // instruction this gives it to the field group, where callbacks find it while the result
        // is read.
        savedInstruction = State.FieldInstruction;
        savedSkipResult = State.SkipFieldResult;
    }
    if (closing == rds_Norm) {
        // Delivered while the group's own formatting holds. Table levels are left alone, since a
        // closing brace alone neither opens nor ends a table.
        if (const uint8_t code = PutTextChar(0, false, false))
            return code;
    }
    // A destination ends where the group around it has another one. The inner group in
    // "{\\fonttbl{\\f0 Arial;}}" stays within the font table, so only the outer brace finishes it.
    if (closing != savedDestination) {
        if (const uint8_t code = EndDestination(closing))
            return code;
    }
    const int headerFooter = State.HeaderFooter;
    if (headerFooter != savedHeaderFooter && (headerFooter == 1 || headerFooter == 2) && OnHeaderFooter) {
        // Tables opened in the header or footer are brought into line before its end is reported,
        // while its state still applies.
        SyncTableLevel(true);
        bool supported = false;
        OnHeaderFooter(*this, static_cast<TRDRTFHeaderFooterType>(headerFooter), false, supported);
    }
    const bool leavingNote = State.InNote && !savedInNote;
    if (deep) {
        // Ending the destination may have split the shared mark (a field
        // whose result is skipped): the group being closed is the last.
        mark = &FDeepGroups.back();
        State.Destination = mark->Destination;
        State.InputMode = mark->InputMode;
        State.InNote = mark->InNote;
        State.SkipFieldResult = mark->SkipFieldResult;
        State.HeaderFooter = mark->HeaderFooter;
        State.FieldInstruction = mark->FieldInstruction;
        if (leavingNote) {
            State.Format.Para.InTable = mark->InTable;
            State.Format.Para.NestingLevel = mark->NestingLevel;
        }
    } else {
        // Uses Assign rather than a plain copy, to keep a bookmark name that inner groups have
        // added to.
        State.Assign(*saved);
    }
    if (leavingNote) {
        // Comes after the restore, because CloseTables takes the table level to go on with from
        // the text around the note.
        CloseTables();
        if (OnNote)
            OnNote(*this, rtf_ne_End, FPendingPosition);
        // The text after a note continues the paragraph that holds its
        // reference, also when the note's text ended with a break.
        FPendingPosition = rtf_ts_ContinuePara;
    }
    if (FMarker && closing != State.Destination) {
        if (deep) {
            // Numbering is formatting: a deep group's is not taken.
            if (closing == rds_PN || closing == rds_PNSecLvl)
                FMarker.reset();
        } else if (closing == rds_PN && !FMarkerForSection) {
            // The finished marker becomes a property of the paragraph that the enclosing group
            // formats; set before the restore it would have been lost.
            State.Format.Para.Marker = *FMarker;
            FMarker.reset();
        } else if (closing == rds_PNSecLvl && FMarkerForSection) {
            // The level default outlives the group that gave it, as the
            // paragraphs that ask for the level come after it.
            auto& defaults = State.Format.Section.EnsureLevelDefaults();
            // Levels count from 1 and the array from 0, so level 1 goes to defaults[0].
            FMarker->NumberLevel = FNumberingLevel;
            defaults[static_cast<size_t>(FNumberingLevel - 1)] = *FMarker;
            FMarker.reset();
        }
    }
    if (deep) {
        // A mark stands for several groups: with Count 3 the first closing leaves 2, and the mark
        // goes when it reaches 0.
        if (--FDeepGroups.back().Count == 0)
            FDeepGroups.pop_back();
        --FDeepDepth;
    } else {
        FSaved.pop_back();
        --FDepth;
    }
    // The paragraph mark stood in a group that is now closed. With a mark made at depth 3 and the
    // depth now 2, it is forgotten, and a cell end that follows adds no empty paragraph.
    if (FParaMarkDepth > FDepth + FDeepDepth)
        FParaMarkDepth = -1;
    return rtf_ec_OK;
}

// The field instruction held by the group around the current one. The deep marks are asked first,
// as they are the innermost; outside any group the result is empty.
QByteArray TRDRTFReader::EnclosingFieldInstruction() const
{
    if (!FDeepGroups.empty())
        return FDeepGroups.back().FieldInstruction;
    return FSaved.empty() ? QByteArray() : FSaved.back()->FieldInstruction;
}

// Sets the flag on the saved state of the group around the current one, which becomes State when
// the current one closes. ChangeDestination then finds it when the field's result starts.
void TRDRTFReader::SkipEnclosingFieldResult()
{
    if (!FDeepGroups.empty()) {
        // Only the group right around the current one: a shared mark splits.
        if (FDeepGroups.back().Count > 1 && FDeepGroups.size() < static_cast<size_t>(RTFMaxDeepGroupMarks)) {
            // A mark with Count 3 becomes one with 2 and a new one with 1. The flag set below then
            // reaches only the innermost of the three, and the fields further out keep their
            // results.
            --FDeepGroups.back().Count;
            TRDRTFGroupMark inner = FDeepGroups.back();
            inner.Count = 1;
            FDeepGroups.push_back(std::move(inner));
        }
        FDeepGroups.back().SkipFieldResult = true;
    }
    else if (!FSaved.empty())
        FSaved.back()->SkipFieldResult = true;
}

// Switches the current group to the destination a control word names. Nothing is needed to leave
// it again, as PopGroup restores the outer destination and calls EndDestination where one ends.
uint8_t TRDRTFReader::ChangeDestination(TRDRTFDestination dest)
{
    // Nothing inside a skipped group can bring reading back; only its closing brace does.
    if (State.Destination == rds_Skip)
        return rtf_ec_OK;
    switch (dest) {
    case rdsFontTable:
        // A further font table replaces the first instead of adding to it; the colours, styles and
        // lists below begin anew in the same way.
        Tables.Fonts.Clear();
        State.Destination = rds_FontTable;
        break;
    case rdsColorTable:
        Tables.Colors.Start();
        State.Destination = rds_ColorTable;
        break;
    case rdsStyleSheet:
        Tables.StyleSheet.Entries.clear();
        State.Destination = rds_StyleSheet;
        break;
    case rdsBmkStart:
        // Text read so far lies before the bookmark and must reach the receiver before it. A field
        // start does the same.
        if (const uint8_t code = PutTextChar(0, true, true))
            return code;
        State.BookmarkName.clear();
        State.Destination = rds_BmkStart;
        break;
    case rdsField:
        if (const uint8_t code = PutTextChar(0, true, true))
            return code;
        State.Destination = rds_Field;
        break;
    case rdsFldInst:
        // An instruction counts only directly inside a field group. Elsewhere the destination
        // stays as it is.
        if (State.Destination == rds_Field) {
            State.FieldInstruction.clear();
            // What a former instruction left behind, a result to skip or a loaded picture, must
            // not act on this field.
            State.SkipFieldResult = false;
            FIncludedPictureDone = false;
            FIncludedGraphic.reset();
            State.Destination = rds_FldInst;
        }
        break;
    case rdsFldRslt:
        // The instruction has already delivered something in place of the result, as DoSeq does;
        // the flag is used up by this one result.
        if (State.SkipFieldResult) {
            State.SkipFieldResult = false;
            State.Destination = rds_Skip;
        } else {
            State.Destination = rds_Norm;
        }
        break;
    case rdsNestTableProps:
        // Read as normal content, since SetProperty ignores row ends in a skipped group and the
        // nested row would never be closed.
        State.Destination = rds_Norm;
        break;
    case rdsPict:
        // EndPicture takes FPicture away, so one still here means a picture inside another.
        if (FPicture)
            return rtf_ec_InvalidPicture;
        // Without a receiver no picture object is made. Its hex digits are then read and dropped,
        // and EndPicture takes the missing object as normal.
        if (OnNewPicture) {
            FPicture = std::make_unique<TRDRTFPicture>();
            FPicture->FromShape = State.Destination == rds_ShpPict;
        }
        State.Destination = rds_Picture;
        FHexNibbles = 0;
        break;
    case rdsShpPict:
        State.Destination = rds_ShpPict;
        break;
    case rdsNonShpPict:
        // Writers give the same picture twice, for newer and for older readers. The second is
        // needed only when the first was not inserted.
        State.Destination = FShpPictInserted ? rds_Skip : rds_Norm;
        break;
    case rdsObject:
        if (OnNewObject) {
            FObject = std::make_unique<TRDRTFObject>();
            State.Destination = rds_Object;
        } else {
            // With no receiver for objects the group is read as ordinary content: its data is
            // skipped below, and its result is what the reader shows.
            State.Destination = rds_Norm;
        }
        break;
    case rdsObjData:
        if (State.Destination == rds_Object && FObject) {
            State.Destination = rds_ObjData;
            FObjectInserted = false;
            // Object data comes as pairs of hex digits, the high one first.
            FObjHexHigh = true;
            FObjHexByte = 0;
        } else {
            State.Destination = rds_Skip;
        }
        break;
    case rdsObjResult:
        // The result is the picture or text shown in place of the object, so it is read only when
        // the object itself was not inserted.
        State.Destination = FObjectInserted ? rds_Skip : rds_Norm;
        break;
    case rdsHeader:
    case rdsFooter:
        return StartHeaderFooter(dest == rdsHeader ? 1 : 2);
    case rdsFootnote:
        return StartNote();
    case rdsPN:
        FMarker = std::make_unique<TRDRTFMarkerProperties>();
        FMarkerForSection = false;
        State.Destination = rds_PN;
        break;
    case rdsPNTextAfter:
    case rdsPNTextBefore:
        // The texts around a number have meaning only inside a numbering group, where FMarker is
        // there to take them.
        if ((State.Destination == rds_PN || State.Destination == rds_PNSecLvl) && FMarker)
            State.Destination = dest == rdsPNTextAfter ? rds_PNTextAfter : rds_PNTextBefore;
        else
            State.Destination = rds_Skip;
        break;
    case rdsListTable:
        Tables.ListTable.Lists.clear();
        State.Destination = rds_ListTable;
        break;
    case rdsList:
        if (State.Destination == rds_ListTable) {
            // The new list stays the last one while its group is read, and the words and levels
            // that follow are applied to the last list.
            Tables.ListTable.Lists.emplace_back();
            State.Destination = rds_List;
        } else {
            State.Destination = rds_Skip;
        }
        break;
    case rdsListName:
        if (State.Destination == rds_List)
            State.Destination = rds_ListName;
        break;
    case rdsListLevel:
        if (State.Destination == rds_List && !Tables.ListTable.Lists.empty()) {
            Tables.ListTable.Lists.back().Levels.emplace_back();
            State.Destination = rds_ListLevel;
        } else {
            State.Destination = rds_Skip;
        }
        break;
    case rdsLevelText:
    case rdsLevelNumbers:
        if (State.Destination == rds_ListLevel && LastListLevel())
            State.Destination = dest == rdsLevelText ? rds_LevelText : rds_LevelNumbers;
        else
            State.Destination = rds_Skip;
        break;
    case rdsListOverrideTable:
        Tables.ListOverrides.Overrides.clear();
        State.Destination = rds_ListOverrideTable;
        break;
    case rdsListOverride:
        if (State.Destination == rds_ListOverrideTable) {
            Tables.ListOverrides.Overrides.emplace_back();
            State.Destination = rds_ListOverride;
        } else {
            State.Destination = rds_Skip;
        }
        break;
    case rdsLFOLevel:
        if (State.Destination == rds_ListOverride && !Tables.ListOverrides.Overrides.empty()) {
            Tables.ListOverrides.Overrides.back().Levels.emplace_back();
            State.Destination = rds_ListOverrideLevel;
        } else {
            State.Destination = rds_Skip;
        }
        break;
    // Content of a destination without a case here is dropped; read as text it would turn up in
    // the document.
    default:
        State.Destination = rds_Skip;
        break;
    }
    return rtf_ec_OK;
}

// Starts a header (1) or footer (2). The kind is kept in State even when the receiver does not
// support it: PopGroup then still reports the end, and notes inside are skipped.
uint8_t TRDRTFReader::StartHeaderFooter(int kind)
{
    State.HeaderFooter = kind;
    bool supported = false;
    if (OnHeaderFooter) {
        // Text before the header belongs to the text around it.
        if (const uint8_t code = PutTextChar(0, true, true))
            return code;
        OnHeaderFooter(*this, static_cast<TRDRTFHeaderFooterType>(kind), true, supported);
    }
    // Without a receiver, or when it declines, the content must not run into the main text.
    State.Destination = supported ? rds_Norm : rds_Skip;
    return rtf_ec_OK;
}

// Starts a note at the place of its reference. Notes inside notes, headers or footers are skipped,
// as is every note when there is no receiver.
uint8_t TRDRTFReader::StartNote()
{
    if (!OnNote || State.InNote || State.HeaderFooter != 0) {
        State.Destination = rds_Skip;
        return rtf_ec_OK;
    }
    // Text before the note is delivered where it stands, not into the note.
    if (const uint8_t code = PutTextChar(0, true, true))
        return code;
    OnNote(*this, rtf_ne_Start, FPendingPosition);
    State.Destination = rds_Norm;
    auto& para = State.Format.Para;
    // A note may be referred to from a table cell, but its own text is outside that table.
    para.InTable = false;
    para.NestingLevel = 0;
    State.InNote = true;
    // Set without reporting table ends, because the table around the reference goes on after the
    // note. CloseTables brings the level back.
    TableLevel = 0;
    // The note's own text begins a paragraph of the note.
    FPendingPosition = rtf_ts_NewPara;
    return rtf_ec_OK;
}

// Ends the tables the note left open, then takes the table level from State, which PopGroup has
// already set back to the text around the note. For a reference in a table nested two deep,
// TableLevel goes back to 2.
void TRDRTFReader::CloseTables()
{
    for (int level = TableLevel; level > 0; --level) {
        // A receiver that refuses to end a table is not asked for the outer ones.
        if (!DoTable(rdf_tbl_TableEnd))
            break;
    }
    const auto& para = State.Format.Para;
    TableLevel = para.InTable ? std::clamp(para.NestingLevel, 0, RTFMaxTableNesting) : 0;
}

// Brings the paragraph's marker into line with the current character formatting and reports it. It
// runs before paragraph ends and table events, so the receiver knows the numbering before it acts
// on them.
void TRDRTFReader::UpdateMarker()
{
    if (!OnUpdateMarker)
        return;
    auto& para = State.Format.Para;
    // A paragraph with neither a marker nor a list override has no numbering to report.
    if (!para.Marker && para.ListOverride < 0)
        return;
    if (para.Marker) {
        TRDRTFMarkerProperties& marker = *para.Marker;
        const TRDRTFCharProperties& ch = State.Format.Char;
        // What the numbering words have set themselves is in FixedParts and stays; the rest
        // follows the text.
        if (!(marker.FixedParts & rtf_mf_Color))
            marker.MarkerColor = ch.Color;
        if (!(marker.FixedParts & rtf_mf_Font))
            marker.MarkerFont = ch.FontIndex;
        if (!(marker.FixedParts & rtf_mf_Size))
            marker.MarkerSize = ch.Size;
        // With bold fixed for the marker and bold italic text, taken is italic and strikeout. The
        // marker gets italic from the text, loses strikeout, and keeps its own bold setting.
        const auto taken = static_cast<uint8_t>((fsBold | fsItalic | fsStrikeOut) & ~marker.FixedStyles);
        marker.MarkerStyles = static_cast<uint8_t>((marker.MarkerStyles & ~taken) | (ch.Styles & taken));
    }
    OnUpdateMarker(*this);
}

// The level that list words and level text apply to: the last one of the last list. It is nullptr
// while there is none, which callers have to test.
TRDRTFListLevel97* TRDRTFReader::LastListLevel()
{
    auto& lists = Tables.ListTable.Lists;
    if (lists.empty() || lists.back().Levels.empty())
        return nullptr;
    return &lists.back().Levels.back();
}

// Starts the numbering defaults of one section level. PopGroup stores them back in the section
// when the group closes.
uint8_t TRDRTFReader::StartSectionNumbering(int32_t level)
{
    if (State.Destination == rds_Skip)
        return rtf_ec_OK;
    auto& defaults = State.Format.Section.EnsureLevelDefaults();
    // Eleven levels: any other is refused by this check, never looked up.
    if (level < 1 || level > static_cast<int32_t>(defaults.size()))
        return rtf_ec_Exception;
    FNumberingLevel = level;
    // Starts from a copy of the level's present defaults, so words not given keep their former
    // values.
    FMarker = std::make_unique<TRDRTFMarkerProperties>(defaults[static_cast<size_t>(level - 1)]);
    FMarkerForSection = true;
    State.Destination = rds_PNSecLvl;
    return rtf_ec_OK;
}

// Applies a numbering word to the marker being read. Outside a numbering group it is ignored
// without an error, while a value the marker refuses ends the parse.
uint8_t TRDRTFReader::SetNumberingProperty(TRDRTFPropertyId id, int32_t value)
{
    switch (State.Destination) {
    case rds_PN:
    case rds_PNSecLvl:
    case rds_PNTextAfter:
    case rds_PNTextBefore:
        break;
    default:
        return rtf_ec_OK;
    }
    if (!FMarker)
        return rtf_ec_OK;
    if (!ApplyRTFMarkerProperty(*FMarker, State.Format.Section, Tables, id, value))
        return rtf_ec_Exception;
    return rtf_ec_OK;
}

// Gives the list tables first claim on a word. True means the word is used up, even when there is
// no entry to apply it to, and SetProperty then leaves the text's formatting alone.
bool TRDRTFReader::SetListProperty(TRDRTFPropertyId id, int32_t value)
{
    auto& lists = Tables.ListTable.Lists;
    auto& overrides = Tables.ListOverrides.Overrides;
    switch (State.Destination) {
    case rds_List:
        if (!lists.empty()) {
            if (id == ipropListId)
                lists.back().ListId = value;
            else if (id == ipropListSimple)
                lists.back().SimpleList = value != 0;
        }
        return true;
    case rds_ListLevel:
        if (TRDRTFListLevel97* level = LastListLevel())
            ApplyRTFListLevelProperty(*level, Tables, id, value);
        return true;
    case rds_ListOverride:
        if (!overrides.empty()) {
            auto& over = overrides.back();
            // The file names the list by its id, but its index among the lists read so far is
            // stored. The list table therefore has to come before the overrides.
            if (id == ipropListId)
                over.OverriddenList = Tables.ListTable.IndexOfId(value);
            else if (id == ipropLS)
                over.OverrideNumber = value;
            else if (id == ipropLOCount)
                over.OverrideCount = value;
        }
        return true;
    case rds_ListOverrideLevel:
        // The last override level is the one whose group is open, added when the group started.
        if (!overrides.empty() && !overrides.back().Levels.empty()) {
            auto& level = overrides.back().Levels.back();
            if (id == ipropLOStart)
                level.RestartGiven = true;
            else if (id == ipropLevelStartAt)
                level.OverrideStart = value;
        }
        return true;
    case rds_ListTable:
    case rds_ListName:
    case rds_LevelText:
    case rds_LevelNumbers:
    case rds_ListOverrideTable:
        // Nothing of these concerns the text's formatting.
        return true;
    default:
        return false;
    }
}

// Finishes what a destination has collected. PopGroup calls it before it restores the outer state,
// so State still holds the closing group's values.
uint8_t TRDRTFReader::EndDestination(TRDRTFDestState closing)
{
    switch (closing) {
    case rds_FontTable:
        Tables.Fonts.FinishTable();
        break;
    case rds_BmkStart:
        if (OnBookmarkStart)
            OnBookmarkStart(*this, State.BookmarkName);
        // Cleared by hand, because Assign keeps the name and would carry it out to the enclosing
        // group.
        State.BookmarkName.clear();
        break;
    case rds_Field:
        return EndField();
    case rds_FldInst:
        return EndFieldInstruction();
    case rds_Picture:
        return EndPicture();
    case rds_Object:
        // Ends the ownership of the object; its data was handed over when the data group closed.
        FObject.reset();
        break;
    case rds_ObjData:
        return EndObjectData();
    case rds_LevelText:
        if (TRDRTFListLevel97* level = LastListLevel())
            level->CutLevelText();
        break;
    case rds_LevelNumbers:
        if (TRDRTFListLevel97* level = LastListLevel())
            level->CutLevelNumbers();
        break;
    default:
        break;
    }
    return rtf_ec_OK;
}

// Applies one property word. List destinations come first, then the words with an effect of their
// own or bound to one destination, and what is left falls through to ApplyRTFProperty as
// formatting of the current group.
uint8_t TRDRTFReader::SetProperty(TRDRTFPropertyId id, int32_t value)
{
    const TRDRTFDestState dest = State.Destination;
    // The two Unicode words pass by the list tables, or characters in a level's text would be
    // swallowed.
    if (id != ipropUnicode && id != ipropUnicodeSkip && SetListProperty(id, value))
        return rtf_ec_OK;
    switch (id) {
    case ipropUnicodeSkip:
        FUnicodeSkip = RTFUnicodeSkipCount(value);
        return rtf_ec_OK;
    case ipropUnicode: {
        // RTF writes the unit as a signed 16-bit number, so larger ones come out negative: -4064 &
        // 0xFFFF = 0xF020.
        const auto unit = static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFF);
        if (dest == rds_Norm) {
            // Without a Unicode receiver nothing is skipped, so the fallback characters that
            // follow are read as the text.
            if (!OnNewUnicodeText)
                return rtf_ec_OK;
            FSkipCount = FUnicodeSkip;
            return PutUnicodeChar(unit);
        }
        if (dest == rds_LevelText) {
            FSkipCount = FUnicodeSkip;
            PutLevelTextUnit(unit);
            return rtf_ec_OK;
        }
        if ((dest == rds_PNTextAfter || dest == rds_PNTextBefore) && FMarker && unit >= 0xF000 && unit <= 0xF0FF
            && Tables.Fonts.NameOf(FMarker->MarkerFont).compare("Symbol", Qt::CaseInsensitive) == 0) {
            // A symbol font's character is its low byte.
            FSkipCount = FUnicodeSkip;
            return PutChar(static_cast<uint8_t>(unit & 0xFF));
        }
        if (dest == rds_Skip || FUnicodeSkip <= 0)
            return rtf_ec_OK;
        FSkipCount = FUnicodeSkip;
        // The remaining destinations collect bytes, so the character is converted to the
        // document's code page.
        const QByteArray bytes = QStringToAnsi(CodePage, QString(QChar(unit)));
        for (char b : bytes)
            if (const uint8_t code = PutChar(static_cast<uint8_t>(b)))
                return code;
        return rtf_ec_OK;
    }
    case ipropPicW: case ipropPicH: case ipropPicScaleX: case ipropPicScaleY: case ipropPicWGoal:
    case ipropPicHGoal: case ipropWBMWidthBytes: case ipropWBMBitsPixel: case ipropWBMPlanes: case ipropPicType:
    case ipropMetafile: case ipropPicBmp:
        // Picture words are dropped when there is no picture object, as when no receiver for
        // pictures is set.
        if (TRDRTFPicture* pic = FPicture.get()) {
            switch (id) {
            case ipropPicW: pic->SourceWidth = value; break;
            case ipropPicH: pic->SourceHeight = value; break;
            case ipropPicScaleX: pic->ScaleX = value; break;
            case ipropPicScaleY: pic->ScaleY = value; break;
            case ipropPicWGoal: pic->GoalWidth = value; break;
            case ipropPicHGoal: pic->GoalHeight = value; break;
            case ipropWBMWidthBytes: pic->RowBytes = value; break;
            case ipropWBMBitsPixel: pic->BitsPerPixel = value; break;
            case ipropWBMPlanes: pic->PlaneCount = value; break;
            case ipropPicBmp: pic->HasBitmap = true; break;
            case ipropMetafile:
                pic->PictKind = 5;
                // Mapping modes run from 1 to 8; any other value is taken as 1.
                pic->MapMode = value >= 2 && value <= 8 ? value : 1;
                break;
            default:
                pic->PictKind = value;
                if (value == 6)  // room for the bitmap file header
                    pic->WritePos = 14;
                break;
            }
        }
        return rtf_ec_OK;
    case ipropObjType:
    case ipropObjWidth:
    case ipropObjHeight:
        if (FObject) {
            if (id == ipropObjType)
                FObject->ObjKind = value;
            else if (id == ipropObjWidth)
                FObject->ObjWidth = value;
            else
                FObject->ObjHeight = value;
        }
        return rtf_ec_OK;
    case ipropPNLevel: case ipropPNHang: case ipropPNType: case ipropPNBold: case ipropPNItalic:
    case ipropPNUnderline: case ipropPNStrike: case ipropPNColor: case ipropPNFont: case ipropPNFontSize:
    case ipropPNIndent: case ipropPNSpace: case ipropPNAlign: case ipropPNStart:
        return SetNumberingProperty(id, value);
    case ipropPNSecLvl:
        return StartSectionNumbering(value);
    case ipropNoteChar:
        if (dest == rds_Norm && OnNote) {
            // The reference stands after the text before it.
            if (const uint8_t code = PutTextChar(0, true, true))
                return code;
            State.Format.Para.Complete();
            OnNote(*this, rtf_ne_Character, FPendingPosition);
            // The text after the note's character goes on in the same paragraph.
            FPendingPosition = rtf_ts_ContinuePara;
        }
        return rtf_ec_OK;
    case ipropFtnAlt:
        // The note has been started as a footnote by now; this tells the receiver that it is an
        // endnote.
        if (State.InNote && OnNote)
            OnNote(*this, rtf_ne_EndNote, FPendingPosition);
        return rtf_ec_OK;
    case ipropRowAlign:
        RowAlignment = value;
        // Kept apart from the value, as an alignment of 0 can also be one that was given. DoTable
        // clears it when the table ends.
        RowAlignmentGiven = true;
        break;
    case ipropAnsiCodePage:
        CodePage = static_cast<TRDCodePage>(std::max(value, 0));
        return rtf_ec_OK;
    case ipropDefFont:
        Tables.DefFontNumber = value;
        return rtf_ec_OK;
    case ipropDefLanguage:
        Tables.DefLanguage = value;
        return rtf_ec_OK;
    case ipropFont:
        // The same word has two meanings: in the font table it begins an entry, elsewhere it
        // selects a font and goes on to ApplyRTFProperty.
        if (dest == rds_FontTable) {
            Tables.Fonts.AddFont(value);
            return rtf_ec_OK;
        }
        break;
    case ipropFontCharset:
        if (dest == rds_FontTable)
            Tables.Fonts.SetCharset(value);
        return rtf_ec_OK;
    case ipropFontCodePage:
        if (dest == rds_FontTable)
            Tables.Fonts.SetCodePage(value);
        return rtf_ec_OK;
    case ipropFontFamily:
        if (dest == rds_FontTable)
            Tables.Fonts.SetFamily(value);
        return rtf_ec_OK;
    case ipropRed:
    case ipropGreen:
    case ipropBlue:
        if (dest == rds_ColorTable)
            Tables.Colors.SetComponent(id, value);
        return rtf_ec_OK;
    case ipropStyleNo:
    case ipropCharStyleNo:
    case ipropSectStyleNo:
        if (dest == rds_StyleSheetEntry && !Tables.StyleSheet.Entries.empty()) {
            auto& entry = Tables.StyleSheet.Entries.back();
            entry.Number = value;
            // Kinds of style: 0 for characters, 1 for paragraphs, 2 for sections.
            entry.Kind = id == ipropCharStyleNo ? 0 : id == ipropStyleNo ? 1 : 2;
        }
        return rtf_ec_OK;
    case ipropStyleBasedOn:
    case ipropStyleNext:
    case ipropStyleAdditive:
    case ipropStyleHidden:
        if (dest == rds_StyleSheetEntry && !Tables.StyleSheet.Entries.empty()) {
            auto& sheet = Tables.StyleSheet;
            auto& entry = sheet.Entries.back();
            // Refers to the other style by its number, which is looked up among the styles read so
            // far.
            if (id == ipropStyleBasedOn)
                entry.BasedOn = sheet.IndexOfNumber(value);
            else if (id == ipropStyleNext)
                entry.NextStyle = sheet.IndexOfNumber(value);
            else if (id == ipropStyleAdditive)
                entry.Additive = true;
            else
                entry.HiddenStyle = true;
        }
        return rtf_ec_OK;
    case ipropHidden:
        // In text a change of hidden needs SetHidden, which delivers what stands before it. In a
        // style it is an ordinary property, applied below.
        if (dest == rds_Norm && FDeepGroups.empty())
            return SetHidden(value != 0);
        break;
    case ipropPage:
        if (dest == rds_Norm && OnRequiredPageBreak) {
            // Text before the break belongs to the page that ends.
            if (const uint8_t code = PutTextChar(0, true, true))
                return code;
            OnRequiredPageBreak(*this);
        }
        return rtf_ec_OK;
    case ipropRowEnd:
        // Cells and rows of a group whose text is skipped (a header or footer
        // the document does not take) make no table of the text around it.
        if (dest == rds_Skip)
            return rtf_ec_OK;
        FParaMarkDepth = -1;
        State.Format.RowProps().Finish();
        // The level has to fit the row before its end is reported, as the row's words may be the
        // first sign of the table or of a deeper one.
        SyncTableLevel(true);
        DoTable(rdf_tbl_RowEnd);
        return rtf_ec_OK;
    case ipropCellEnd:
        if (dest == rds_Skip)
            return rtf_ec_OK;
        SyncTableLevel(true);
        // "\cell" ends the cell's last paragraph: after a paragraph mark of
        // the same group, with nothing since, that paragraph is empty
        // ("a\par\cell" holds "a" and an empty paragraph). A mark whose
        // group has closed (writers that put each paragraph in a group of its
        // own) ended the cell's last paragraph itself.
        if (FParaMarkDepth >= 0 && FParaMarkDepth <= FDepth + FDeepDepth
            && FPendingAnsi.isEmpty() && FPendingUnicode.isEmpty() && FPendingPosition == rtf_ts_NewPara) {
            // With nothing pending and a new paragraph waiting, FlushText delivers an empty piece,
            // which makes the empty paragraph.
            if (const uint8_t code = FlushText(rtf_ts_NewPara))
                return code;
        }
        FParaMarkDepth = -1;
        if (const uint8_t code = PutTextChar(0, true, true))
            return code;
        // Set after the cell's text is out, so that the next cell begins with a paragraph of its
        // own.
        FPendingPosition = rtf_ts_NewPara;
        DoTable(rdf_tbl_CellEnd);
        return rtf_ec_OK;
    default:
        break;
    }
    // A group past the depth kept takes the formatting in force.
    if (FDeepGroups.empty())
        ApplyRTFProperty(State.Format, Tables, id, value);
    return rtf_ec_OK;
}

// Switches hidden text on or off. Turning it on reaches the receiver even when no text is waiting,
// because FHiddenChanging keeps FlushText from returning early.
uint8_t TRDRTFReader::SetHidden(bool hidden)
{
    auto& ch = State.Format.Char;
    if (hidden == ch.Hidden)
        return rtf_ec_OK;
    uint8_t code = rtf_ec_OK;
    if (hidden) {
        FHiddenChanging = true;
        // With no text waiting, the empty piece about to be delivered already counts as hidden.
        // Waiting text was written before the change, so it has to go out visible.
        if (FPendingAnsi.isEmpty() && FPendingUnicode.isEmpty())
            ch.Hidden = true;
        code = PutTextChar(0, false, true);
        FHiddenChanging = false;
    } else {
        code = PutTextChar(0, false, true);
    }
    ch.Hidden = hidden;
    return code;
}

// The way of a single character into the current destination, from the main loop, from hex codes
// and from words that stand for characters. Destinations without a case drop it.
uint8_t TRDRTFReader::PutChar(uint8_t c)
{
    switch (State.Destination) {
    case rds_Picture:
        // Reads on through the whole run of digits by itself, as sending each through the main
        // loop would be slow for large pictures.
        return ReadPictureHex(c);
    case rds_ObjData: {
        const int v = RTFHexValue(c);
        if (v < 0)
            return rtf_ec_InvalidPicture;
        if (FObjHexHigh) {
            // For "4d" the first digit gives 0x40 and the second 0x40 | 0x0D = 0x4D, which is
            // stored.
            FObjHexByte = static_cast<uint8_t>(v << 4);
        } else {
            // Checked before the byte is added, so the data does not grow past RTFMaxPictureBytes.
            if (FObject->ObjData.size() >= RTFMaxPictureBytes)
                return rtf_ec_InvalidPicture;
            FObject->ObjData.append(static_cast<char>(FObjHexByte | v));
        }
        FObjHexHigh = !FObjHexHigh;
        break;
    }
    case rds_Norm:
        // The main loop drops line breaks of the file itself, so here 13 means a new line and 10 a
        // new paragraph.
        if (c == 13 || c == 10) {
            UpdateMarker();
            const uint8_t code = PutTextChar(c, true, true);
            if (code == rtf_ec_OK)
                UpdateMarker();
            // A paragraph mark in a cell: the cell's mark may end one more.
            FParaMarkDepth = c == 10 && TableLevel > 0 ? FDepth + FDeepDepth : -1;
            return code;
        }
        return PutTextChar(c, true, true);
    case rds_ListName:
        if (!Tables.ListTable.Lists.empty())
            Tables.ListTable.Lists.back().ListName.append(static_cast<char>(c));
        break;
    case rds_LevelText:
        if (TRDRTFListLevel97* level = LastListLevel()) {
            level->LevelText.append(static_cast<char>(c));
            // The wide text exists only once a Unicode character has come. From then on each byte
            // is added to both forms, to keep them the same text.
            if (!level->LevelTextW.isEmpty()) {
                const QByteArray byte(1, static_cast<char>(c));
                level->LevelTextW += c < 0x80 ? QString(QChar(c)) : AnsiToQString(CodePage, byte);
            }
        }
        break;
    case rds_LevelNumbers:
        if (TRDRTFListLevel97* level = LastListLevel())
            level->LevelNumbers.append(static_cast<char>(c));
        break;
    case rds_PNTextAfter:
        if (FMarker)
            FMarker->AfterText.append(static_cast<char>(c));
        break;
    case rds_PNTextBefore:
        if (FMarker)
            FMarker->BeforeText.append(static_cast<char>(c));
        break;
    case rds_FontTable:
        // A semicolon ends a font's name and is not part of it; style names below are treated
        // alike.
        if (c != ';')
            Tables.Fonts.AppendNameByte(static_cast<char>(c));
        break;
    case rds_StyleSheetEntry:
        if (c != ';' && !Tables.StyleSheet.Entries.empty())
            Tables.StyleSheet.Entries.back().Name.append(static_cast<char>(c));
        break;
    case rds_ColorTable:
        // Colours are parted by semicolons, so each one closes an entry, also one without
        // components.
        if (c == ';')
            Tables.Colors.NewEntry();
        break;
    case rds_BmkStart:
        State.BookmarkName.append(static_cast<char>(c));
        break;
    case rds_FldInst:
        State.FieldInstruction.append(static_cast<char>(c));
        break;
    default:
        break;
    }
    return rtf_ec_OK;
}

// Adds a character to the pending text or, for 0, 10 and 13, flushes it: 0 adds nothing, 13 ends a
// line and 10 a paragraph. With sync the table level is first brought into line with the
// paragraph, and allowClose says whether that may end tables.
uint8_t TRDRTFReader::PutTextChar(uint8_t c, bool allowClose, bool sync)
{
    if (sync)
        SyncTableLevel(allowClose);
    if (SeparateTabs && c == 9) {
        FParaMarkDepth = -1;
        // A tab goes out as a piece of its own: text before it is flushed, then the tab, so "a",
        // tab, "b" arrive as three pieces.
        if (const uint8_t code = FlushText(rtf_ts_ContinuePara))
            return code;
        FPendingAnsi.append('\t');
        return FlushText(rtf_ts_ContinuePara);
    }
    if (c != 0 && c != 13 && c != 10) {
        FParaMarkDepth = -1;
        // One of the two buffers is filled at a time. Flushing the other before adding keeps the
        // characters in their order.
        if (!FPendingUnicode.isEmpty()) {
            if (const uint8_t code = FlushText(rtf_ts_ContinuePara))
                return code;
        }
        FPendingAnsi.append(static_cast<char>(c));
        return rtf_ec_OK;
    }
    const TRDRTFPosition next = c == 0 ? rtf_ts_ContinuePara : c == 13 ? rtf_ts_NewLine : rtf_ts_NewPara;
    return FlushText(next);
}

// Delivers the pending text with the position it starts at, and keeps next as the position of the
// piece after it. Formatting is read from State by the receiver, so it has to be still that of the
// text.
uint8_t TRDRTFReader::FlushText(TRDRTFPosition next)
{
    const bool pending = !FPendingAnsi.isEmpty() || !FPendingUnicode.isEmpty();
    if (!pending && !FHiddenChanging) {
        // With nothing pending a break is only noted. After "a" and a paragraph end, a second
        // paragraph end finds a new paragraph waiting and falls through to deliver an empty piece,
        // which is the empty paragraph.
        if (FPendingPosition == rtf_ts_ContinuePara) {
            FPendingPosition = next;
            return rtf_ec_OK;
        }
        // A plain flush does not use up a waiting paragraph start; it stays for the next piece.
        if (next == rtf_ts_ContinuePara)
            return rtf_ec_OK;
    }
    State.Format.Para.Complete();
    const TRDRTFPosition position = FPendingPosition;
    const QByteArray ansi = FPendingAnsi;
    const QString unicode = FPendingUnicode;
    // The buffers are emptied before the callback, so that a receiver that throws leaves no text
    // to be delivered twice.
    FPendingAnsi.clear();
    FPendingUnicode.clear();
    FPendingPosition = next;
    try {
        // An empty piece has no Unicode text and goes to OnNewText, also when both receivers are
        // set.
        if (OnNewUnicodeText && !unicode.isEmpty())
            OnNewUnicodeText(*this, RTFRepairSurrogates(unicode), position);
        else if (OnNewText)
            OnNewText(*this, ansi, position);
    } catch (...) {
        // Tells a failure of the receiver apart from others, which Read reports as
        // rtf_ec_Exception.
        return rtf_ec_Aborted;
    }
    return rtf_ec_OK;
}

TRDCodePage TRDRTFReader::TextCodePage() const
{
    return Tables.Fonts.CodePageOf(State.Format.Char.FontIndex, CodePage);
}

uint8_t TRDRTFReader::PutKeywordChar(const TRDRTFsymbol& sym)
{
    // A keyword that stands for a character (a bullet, a dash, a quote)
    // gives that character whatever the code page.
    const auto unit = static_cast<char16_t>(sym.DefValue);
    const TRDRTFDestState dest = State.Destination;
    if (dest == rds_Norm && OnNewUnicodeText)
        return PutUnicodeChar(unit);
    if (dest == rds_LevelText) {
        PutLevelTextUnit(unit);
        return rtf_ec_OK;
    }
    // Elsewhere as bytes: text in the code page it is read in, the other
    // destinations in the document's. A space the code page lacks stays a
    // space.
    QByteArray bytes = QStringToAnsi(dest == rds_Norm ? TextCodePage() : CodePage, QString(QChar(unit)));
    if (bytes == "?" && sym.Target < 0x80)
        bytes = QByteArray(1, static_cast<char>(sym.Target));
    for (char b : std::as_const(bytes))
        if (const uint8_t code = PutChar(static_cast<uint8_t>(b)))
            return code;
    return rtf_ec_OK;
}

// Adds one Unicode character to the list level's text, which is kept both as bytes and as wide
// text.
void TRDRTFReader::PutLevelTextUnit(char16_t unit)
{
    TRDRTFListLevel97* level = LastListLevel();
    if (!level)
        return;
    // The first Unicode character starts the wide text from the bytes collected before it, so
    // nothing is missing at its front.
    if (level->LevelTextW.isEmpty())
        level->LevelTextW = AnsiToQString(CodePage, level->LevelText);
    level->LevelTextW.append(QChar(unit));
    level->LevelText.append(QStringToAnsi(CodePage, QString(QChar(unit))));
}

// Adds one UTF-16 unit to the pending text. The halves of a surrogate pair come in two words and
// meet in the buffer; FlushText repairs what is left without a partner.
uint8_t TRDRTFReader::PutUnicodeChar(char16_t unit)
{
    if (State.Destination != rds_Norm)
        return rtf_ec_OK;
    SyncTableLevel(true);
    if (!OnNewUnicodeText)
        return rtf_ec_OK;
    if (!FPendingAnsi.isEmpty()) {
        if (const uint8_t code = FlushText(rtf_ts_ContinuePara))
            return code;
    }
    // "\\u0" is U+0000 like any other character: text may hold it.
    FParaMarkDepth = -1;
    FPendingUnicode.append(QChar(unit));
    return rtf_ec_OK;
}

// Reports table starts and ends until TableLevel matches the paragraph. From level 0, a paragraph
// at nesting 2 gives two starts; back outside, two ends follow if closing is allowed.
void TRDRTFReader::SyncTableLevel(bool allowClose)
{
    const auto& para = State.Format.Para;
    // A nesting level counts only while the paragraph is in a table, and it is held within the
    // limit so that a huge number cannot open endless tables.
    const int wanted = para.InTable ? std::clamp(para.NestingLevel, 0, RTFMaxTableNesting) : 0;
    while (wanted > TableLevel) {
        DoTable(rdf_tbl_TableStart);
        ++TableLevel;
    }
    if (allowClose && !para.NoCloseTables) {
        while (wanted < TableLevel) {
            // When the receiver refuses an end, the level stays and the next call tries again.
            if (!DoTable(rdf_tbl_TableEnd))
                break;
            --TableLevel;
        }
    }
}

// Reports one table event after a marker update. It gives false only when the receiver says it did
// not process the event; without a receiver it is true. TableLevel is left to the caller.
bool TRDRTFReader::DoTable(TRDRTFTableEventKind kind)
{
    UpdateMarker();
    bool processed = true;
    if (OnTable)
        OnTable(*this, kind, processed);
    // The row alignment belongs to the table that ended. It is forgotten
    // after the end rather than at the start: the first row's "\trq" comes
    // before the text that opens its table.
    if (processed && (kind == rdf_tbl_TableEnd || kind == rdf_tbl_TableForcedEnd))
        RowAlignmentGiven = false;
    return processed;
}

// Takes FBinCount bytes in one go. The first was already read by the main loop, the others are
// copied straight from the buffer.
uint8_t TRDRTFReader::ReadBinary(uint8_t first)
{
    // Binary bytes belong to picture and object data only; elsewhere they
    // are counted and dropped, never read as text.
    const bool toPicture = State.Destination == rds_Picture && FPicture;
    const bool toObject = State.Destination == rds_ObjData && FObject;
    auto store = [&](const char* data, int64_t count) -> bool {
        if (toPicture)
            return FPicture->Write(data, count);
        if (toObject) {
            // Tested with the new bytes counted in, before they are added, so the limit holds
            // whatever count the file gives.
            if (FObject->ObjData.size() + count > RTFMaxPictureBytes)
                return false;
            FObject->ObjData.append(data, count);
        }
        return true;
    };
    const char firstByte = static_cast<char>(first);
    if (!store(&firstByte, 1))
        return rtf_ec_InvalidPicture;
    --FBinCount;
    while (FBinCount > 0) {
        if (FBufPos >= FBuffer.size() && !Refill())
            break;
        // As much as both the count and the buffer allow: 10000 bytes are taken in several pieces,
        // with a refill between them.
        const int64_t n = std::min<int64_t>(FBinCount, FBuffer.size() - FBufPos);
        if (!store(FBuffer.constData() + FBufPos, n))
            return rtf_ec_InvalidPicture;
        FBufPos += static_cast<int>(n);
        FBinCount -= n;
    }
    // Also reached when the input ends early; what came until then is kept.
    State.InputMode = rim_Normal;
    return rtf_ec_OK;
}

uint8_t TRDRTFReader::ReadPictureHex(uint8_t first)
{
    // Hex digits in bulk, paired high nibble first; line breaks and other
    // stray characters are passed over; a backslash or a brace ends the run
    // and is read again by the main loop. A half byte left is dropped.
    static const auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<int8_t>(RTFHexValue(static_cast<uint8_t>(c)));
        return t;
    }();
    char buffer[65536];
    int fill = 0;
    int high = -1;
    TRDRTFPicture* pic = FPicture.get();
    auto flush = [&]() -> bool {
        // Without a picture object the digits are still read, but dropped.
        const bool ok = !pic || pic->Write(buffer, fill);
        fill = 0;
        return ok;
    };
    auto take = [&](uint8_t c) -> bool {
        const int v = table[c];
        if (v < 0)
            return true;
        if (high < 0) {
            high = v;
            return true;
        }
        buffer[fill++] = static_cast<char>((high << 4) | v);
        high = -1;
        // Written out only when full, so the bytes reach the picture in large blocks.
        return fill < static_cast<int>(sizeof buffer) || flush();
    };
    if (!take(first))
        return rtf_ec_InvalidPicture;
    for (;;) {
        if (FBufPos >= FBuffer.size() && !Refill())
            break;
        const char* data = FBuffer.constData();
        const int size = static_cast<int>(FBuffer.size());
        while (FBufPos < size) {
            const auto c = static_cast<uint8_t>(data[FBufPos]);
            if (c == '\\' || c == '{' || c == '}') {
                return flush() ? rtf_ec_OK : rtf_ec_InvalidPicture;
            }
            ++FBufPos;
            if (!take(c))
                return rtf_ec_InvalidPicture;
        }
    }
    return flush() ? rtf_ec_OK : rtf_ec_InvalidPicture;
}

// Hands a picture to the receiver. Either argument may be empty: included files come without RTF
// picture data, and picture data may have given no graphic.
uint8_t TRDRTFReader::DeliverPicture(TRDRTFPicture* picture, std::unique_ptr<TGraphic>& graphic,
                                     const QString& fileName, bool& inserted)
{
    State.Format.Para.Complete();
    if (graphic && AfterImportGraphicHook)
        AfterImportGraphicHook(*graphic);
    inserted = false;
    try {
        OnNewPicture(*this, picture, graphic, FPendingPosition, fileName, inserted);
    } catch (...) {
        return rtf_ec_Aborted;
    }
    // When nothing was inserted, a waiting paragraph start is still to be used by what comes next.
    if (inserted)
        FPendingPosition = rtf_ts_ContinuePara;
    return rtf_ec_OK;
}

uint8_t TRDRTFReader::EndPicture()
{
    // The picture's paragraph decides its table level as text does: one in
    // the first paragraph after a table ends that table before it is
    // delivered, or it would land in the table's next row.
    if (const uint8_t code = PutTextChar(0, true, true))
        return code;
    // Moved out before any return below, or the next picture would look like one inside this one.
    std::unique_ptr<TRDRTFPicture> pic = std::move(FPicture);
    // The field's file has already been inserted, and this is the stored copy of it in the field's
    // result.
    if (FIncludedPictureDone)
        return rtf_ec_OK;
    if (!pic)
        return OnNewPicture ? rtf_ec_InvalidPicture : rtf_ec_OK;
    std::unique_ptr<TGraphic> graphic;
    try {
        graphic = RTFMakePictureGraphic(*pic, PixelsPerInch, ExtractMetafileBitmaps);
    } catch (const std::exception&) {
        return rtf_ec_InvalidPicture;
    }
    bool inserted = false;
    if (const uint8_t code = DeliverPicture(pic.get(), graphic, QString(), inserted))
        return code;
    // Remembered for the copy meant for older readers, which ChangeDestination skips when this one
    // was inserted.
    if (pic->FromShape)
        FShpPictInserted = inserted;
    // The graphic that loading marked as invalid is the second choice, used when the picture
    // stored in the file was not taken.
    if (!inserted && FIncludedGraphic) {
        std::unique_ptr<TGraphic> included = std::move(FIncludedGraphic);
        bool done = false;
        if (const uint8_t code = DeliverPicture(nullptr, included, QString(), done))
            return code;
    }
    FIncludedGraphic.reset();
    return rtf_ec_OK;
}

// Delivers the object when its data group closes, which is before its result is read.
// FObjectInserted then decides whether that result is shown or skipped.
uint8_t TRDRTFReader::EndObjectData()
{
    if (const uint8_t code = PutTextChar(0, false, true))
        return code;
    if (!FObject || !OnNewObject)
        return rtf_ec_OK;
    State.Format.Para.Complete();
    bool inserted = false;
    try {
        OnNewObject(*this, *FObject, FPendingPosition, inserted);
    } catch (...) {
        return rtf_ec_Aborted;
    }
    FObjectInserted = inserted;
    FPendingPosition = rtf_ts_ContinuePara;
    return rtf_ec_OK;
}

// Finishes a field. An invalid graphic still held here was not replaced by a picture in the
// field's result, so it is delivered now as the last resort.
uint8_t TRDRTFReader::EndField()
{
    if (OnNewPicture && FIncludedGraphic && !FSaved.empty()) {
        std::unique_ptr<TGraphic> included = std::move(FIncludedGraphic);
        const QByteArray own = State.FieldInstruction;
        // The picture stands in what lies around the field, so during the callback the instruction
        // is that of the enclosing field; afterwards the own one is put back.
        State.FieldInstruction = EnclosingFieldInstruction();
        bool inserted = false;
        const uint8_t code = DeliverPicture(nullptr, included, QString(), inserted);
        State.FieldInstruction = own;
        if (code)
            return code;
    }
    State.FieldInstruction.clear();
    FIncludedPictureDone = false;
    FIncludedGraphic.reset();
    return rtf_ec_OK;
}

namespace {

// Compares without regard to case, but only the text is converted: word has to be given in
// capitals.
bool RTFStartsWithWord(const QByteArray& text, const char* word)
{
    const QByteArray w(word);
    return text.size() >= w.size() && text.left(w.size()).toUpper() == w;
}

// The first argument after the field's name: switches before it are passed
// over; a quoted argument ends after its closing quote.
QByteArray RTFFieldArgument(const QByteArray& instruction, qsizetype* endAt = nullptr)
{
    qsizetype i = 0;
    const qsizetype n = instruction.size();
    // Each round passes over one word and the spaces after it, starting with the field's name.
    // "SEQ \\x Fig" passes "SEQ", then "\\x", and stops at "Fig".
    for (;;) {
        while (i < n && instruction[i] != ' ')
            ++i;
        while (i < n && instruction[i] == ' ')
            ++i;
        if (i >= n) {
            if (endAt)
                *endAt = n;
            return {};
        }
        if (instruction[i] != '\\')
            break;
    }
    qsizetype end = i;
    QByteArray arg;
    if (instruction[i] == '"') {
        // A quoted argument may hold spaces. One without a closing quote runs to the end of the
        // instruction.
        end = instruction.indexOf('"', i + 1);
        if (end < 0)
            end = n;
        arg = instruction.mid(i + 1, end - i - 1);
        // Past the closing quote, but not past the end when there was no such quote.
        end = std::min(end + 1, n);
    } else {
        while (end < n && instruction[end] != ' ')
            ++end;
        arg = instruction.mid(i, end - i);
    }
    if (endAt)
        *endAt = end;
    return arg;
}

}  // namespace

// Offers the finished instruction to each kind of field in turn. Each tests the name itself and
// returns rtf_ec_OK for one that is not its own.
uint8_t TRDRTFReader::EndFieldInstruction()
{
    const QByteArray instruction = State.FieldInstruction.trimmed();
    if (const uint8_t code = DoIncludePicture(instruction))
        return code;
    if (const uint8_t code = DoSymbol(instruction))
        return code;
    return DoSeq(instruction);
}

// Inserts the file that a picture field names. A file that cannot be loaded is no error, as the
// field's result usually holds a copy.
uint8_t TRDRTFReader::DoIncludePicture(const QByteArray& instructionIn)
{
    if (!OnNewPicture)
        return rtf_ec_OK;
    QByteArray instruction = instructionIn;
    if (instruction.startsWith('\\'))
        instruction.remove(0, 1);
    if (!RTFStartsWithWord(instruction, "INCLUDEPICTURE") && !RTFStartsWithWord(instruction, "IMPORT"))
        return rtf_ec_OK;
    try {
        QByteArray name = RTFFieldArgument(instruction);
        // Backslashes are doubled inside a field instruction.
        name.replace("\\\\", "\\");
        if (name.isEmpty())
            return rtf_ec_OK;
        const QByteArray base = QStringToAnsi(CodePage, BasePath);
        const bool baseSlash = base.endsWith('/') || base.endsWith('\\');
        const bool nameSlash = name.startsWith('/') || name.startsWith('\\');
        if (baseSlash && nameSlash)
            name.remove(0, 1);
        // A name with a colon carries a drive or a scheme and is used as it is. Otherwise the base
        // is put before it: "/docs" and "a.png" give "/docs/a.png", as do "/docs/" and "/a.png"
        // after the slash was removed above.
        if (!name.contains(':') && !base.isEmpty()) {
            // A base folder given without its closing slash still is a folder.
            name = (baseSlash || nameSlash) ? base + name : base + '/' + name;
        }
        bool invalid = false;
        std::unique_ptr<TGraphic> graphic = LoadIncludedPicture(name, invalid);
        if (!graphic)
            return rtf_ec_OK;
        if (invalid) {
            // Kept back for now: EndPicture or EndField uses it if the field's result brings
            // nothing better.
            FIncludedGraphic = std::move(graphic);
            return rtf_ec_OK;
        }
        const QByteArray own = State.FieldInstruction;
        // The callback sees the instruction of the enclosing field, which PopGroup saved just
        // before it was overwritten.
        State.FieldInstruction = FEnclosingInstruction;
        bool inserted = false;
        const uint8_t code = DeliverPicture(nullptr, graphic, AnsiToQString(CodePage, name), inserted);
        State.FieldInstruction = own;
        if (code)
            return code;
        FPendingPosition = rtf_ts_ContinuePara;
        // Makes EndPicture drop the copy in the result, or the picture would appear twice.
        FIncludedPictureDone = true;
    } catch (...) {
        // A failing load (also in OnImportPicture) only ends this step.
    }
    return rtf_ec_OK;
}

// Tries the name as written and, when that gives no valid graphic, with its percent escapes
// decoded, so "my%20pic.png" also finds "my pic.png". The written form comes first because a file
// name may itself hold a percent sign.
std::unique_ptr<TGraphic> TRDRTFReader::LoadIncludedPicture(const QByteArray& name, bool& invalid)
{
    auto tryName = [&](const QByteArray& n, bool& inv) {
        std::unique_ptr<TGraphic> g;
        inv = false;
        // The callback goes first; the file is read here only when it gave no graphic.
        if (OnImportPicture)
            OnImportPicture(*this, AnsiToQString(CodePage, n), g, inv);
        if (!g)
            g = LoadPictureFile(n);
        return g;
    };
    std::unique_ptr<TGraphic> graphic = tryName(name, invalid);
    const QByteArray decoded = DecodePercentEscapes(name, false);
    if ((!graphic || invalid) && decoded != name) {
        bool invalid2 = false;
        if (std::unique_ptr<TGraphic> second = tryName(decoded, invalid2)) {
            // The second try replaces the first only when it gave a graphic, so an invalid first
            // one is not lost for nothing.
            graphic = std::move(second);
            invalid = invalid2;
        }
    }
    return graphic;
}

std::unique_ptr<TGraphic> TRDRTFReader::LoadPictureFile(const QByteArray& name)
{
    // Only regular files of bounded size inside the base folder, after
    // resolving "..", "." and symbolic links; without a base folder none.
    if (BasePath.isEmpty())
        return nullptr;
    // Gives an empty string for a folder that does not exist, and then nothing is loaded.
    const QString baseDir = QFileInfo(BasePath).canonicalFilePath();
    if (baseDir.isEmpty())
        return nullptr;
    QString path = AnsiToQString(CodePage, name);
    // Names in RTF often use Windows separators.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString canonical = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    // Compared with a slash at the end, so that for the base "/docs" a file in "/docs2" is not
    // taken as inside it.
    if (canonical.isEmpty() || !canonical.startsWith(baseDir + QLatin1Char('/')))
        return nullptr;
    std::error_code error;
    const std::filesystem::path fsPath(canonical.toStdString());
    // Devices and pipes are refused too; reading one could wait without end.
    if (!std::filesystem::is_regular_file(fsPath, error) || error)
        return nullptr;
    const auto size = std::filesystem::file_size(fsPath, error);
    if (error || size > static_cast<uintmax_t>(RTFMaxPictureBytes))
        return nullptr;
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // One byte more than allowed is asked for, which shows a file that grew after its size was
    // read.
    const QByteArray bytes = file.read(RTFMaxPictureBytes + 1);
    if (bytes.size() > RTFMaxPictureBytes)
        return nullptr;
    return RTFGraphicFromFileBytes(bytes);
}

// Puts out the character of a symbol field. 'SYMBOL 183 \\f "Symbol" \\s 10' gives byte 183 in the
// font Symbol at size 10. A number that cannot be read is an error, while a missing font or size
// just leaves the field alone.
uint8_t TRDRTFReader::DoSymbol(const QByteArray& instruction)
{
    if (!RTFStartsWithWord(instruction, "SYMBOL"))
        return rtf_ec_OK;
    // The length of the word SYMBOL, which the test above has matched.
    qsizetype i = 6;
    if (i < instruction.size() && instruction[i] == ' ')
        ++i;
    qsizetype end = instruction.indexOf(' ', i);
    if (end < 0)
        end = instruction.size();
    bool ok = false;
    const int code = instruction.mid(i, end - i).toInt(&ok);
    if (!ok)
        return rtf_ec_Exception;
    const qsizetype fontAt = instruction.indexOf("\\f ", end);
    const qsizetype sizeAt = instruction.indexOf("\\s ", end);
    if (fontAt < 0 || sizeAt < 0)
        return rtf_ec_OK;
    qsizetype sizeEnd = instruction.indexOf(' ', sizeAt + 3);
    if (sizeEnd < 0)
        sizeEnd = instruction.size();
    const double size = instruction.mid(sizeAt + 3, sizeEnd - sizeAt - 3).toDouble(&ok);
    if (!ok || !std::isfinite(size))
        return rtf_ec_Exception;
    const qsizetype q1 = instruction.indexOf('"', fontAt + 3);
    const qsizetype q2 = q1 < 0 ? -1 : instruction.indexOf('"', q1 + 1);
    if (q1 < 0 || q2 < 0)
        return rtf_ec_OK;
    const QString fontName = AnsiToQString(CodePage, instruction.mid(q1 + 1, q2 - q1 - 1));
    auto& ch = State.Format.Char;
    const int oldSize = ch.Size;
    const QString oldOverride = ch.FontNameOverride;
    // Text before the symbol goes out in its own formatting, before size and font are changed.
    if (const uint8_t c = PutTextChar(0, true, true))
        return c;
    ch.Size = RTFSaturate(std::nearbyint(size));
    ch.FontNameOverride = fontName;
    uint8_t result = PutTextChar(static_cast<uint8_t>(code & 0xFF), true, true);
    // Flushed at once, as the receiver reads the formatting from State and the old one is about to
    // return.
    if (result == rtf_ec_OK)
        result = PutTextChar(0, true, true);
    // Restored after a failure too, so the change does not stay in the formatting.
    ch.Size = oldSize;
    ch.FontNameOverride = oldOverride;
    return result;
}

// Reports a sequence number field. 'SEQ Figure \\* ROMAN \\r 5' gives the name "Figure", capital
// roman numerals and a restart at 5; without switches the number is decimal and counts on.
uint8_t TRDRTFReader::DoSeq(const QByteArray& instruction)
{
    if (!RTFStartsWithWord(instruction, "SEQ"))
        return rtf_ec_OK;
    qsizetype nameEnd = 0;
    const QByteArray name = RTFFieldArgument(instruction, &nameEnd);
    const QByteArray rest = instruction.mid(nameEnd);
    TRDRTFSeqType type = rtf_seqDecimal;
    static const std::pair<const char*, TRDRTFSeqType> kinds[] = {
        {"\\* alphabetic", rtf_seqLowerAlpha}, {"\\* ALPHABETIC", rtf_seqUpperAlpha},
        {"\\* roman", rtf_seqLowerRoman}, {"\\* ROMAN", rtf_seqUpperRoman}};
    for (const auto& [text, kind] : kinds) {
        // The case of the switch matters, as it chooses between small and capital numerals.
        if (rest.contains(text)) {
            type = kind;
            break;
        }
    }
    bool reset = false;
    int startFrom = 0;
    const qsizetype r = rest.indexOf("\\r ");
    if (r >= 0) {
        qsizetype e = r + 3;
        int64_t value = 0;
        while (e < rest.size() && rest[e] >= '0' && rest[e] <= '9') {
            // Held at INT_MAX in every step, so a long run of digits cannot overflow.
            value = std::min<int64_t>(value * 10 + (rest[e] - '0'), INT_MAX);
            ++e;
        }
        // A restart switch without digits is ignored.
        if (e > r + 3) {
            reset = true;
            startFrom = static_cast<int>(value);
        }
    }
    // With no receiver the number stored in the field's result is read as plain text instead.
    if (!OnNewSeq)
        return rtf_ec_OK;
    State.Format.Para.Complete();
    try {
        OnNewSeq(*this, FPendingPosition, name, type, reset, startFrom);
    } catch (...) {
        return rtf_ec_Aborted;
    }
    FPendingPosition = rtf_ts_ContinuePara;
    // The instruction group is closing: the field group that gets it back
    // skips its result.
    State.SkipFieldResult = true;
    // PopGroup has already copied the flag outwards before it ends the destination, so setting it
    // in State alone would come too late; the enclosing group's saved state is changed directly.
    SkipEnclosingFieldResult();
    return rtf_ec_OK;
}
