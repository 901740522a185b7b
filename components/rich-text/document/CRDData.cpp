/*
 * Keeps a document's list of items and answers questions about their style, code page, direction
 * and character positions. Added text runs from AddTextLines or the AddText methods through
 * AddTextItem and AddItem, which settles paragraph and line-break bits, to AddItemAsIs, which
 * stores the item and enters it in the checkpoint chain and the sequence and marker lists. Removal
 * goes the other way: an item leaves those lists first, then its entry is erased. Code that
 * changes the list calls NoteItemsChanged, so that layouts watching the stamp notice.
 * AllowNewPara, PendingCP, LastCP, State and FFreedLater carry state between these calls.
 */
#include "document/CRDData.h"

#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include <typeinfo>
#include <utility>

#include "Cursors.h"
#include "document/RDDocEncoding.h"
#include "core/RDUnicode.h"
#include "document/RDHost.h"
#include "document/RDTextItems.h"

#include "OffWindowThread.h"

namespace {

// The style that a number out of range stands for (style 0, whose copy the
// placeholder is), read without making the placeholder: the live-spelling
// thread asks these questions and must change nothing.
const TFontInfo* TextStyleForReading(const TRDStyle& sheet, int n)
{
    const TFontInfos& styles = sheet.TextStyles();
    if (n >= 0 && n < styles.Count())
        return styles.Items(n);
    // In a sheet with 3 styles, number 7 reads style 0. A sheet without styles gives null, so
    // callers must test the answer.
    return styles.Count() > 0 ? styles.Items(0) : nullptr;
}

const TParaInfo* ParaStyleForReading(const TRDStyle& sheet, int n)
{
    // The paragraph number -1, which asks to continue the last paragraph, also lands on style 0
    // here.
    const TParaInfos& styles = sheet.ParaStyles();
    if (n >= 0 && n < styles.Count())
        return styles.Items(n);
    return styles.Count() > 0 ? styles.Items(0) : nullptr;
}

}  // namespace

TCustomRDData::TCustomRDData() = default;

void TCustomRDData::CreateItemList()
{
    // A second call changes nothing. Until a list is set, FItems is null and ItemCount answers 0.
    if (!SharesItems() && !FOwnItems) {
        FOwnItems = std::make_unique<std::vector<TRDItemEntry>>();
        FItems = FOwnItems.get();
    }
}

TCustomRDData::~TCustomRDData()
{
    // Subclasses clear in their own destructors when they override Clear;
    // here only what the base owns is freed.
    TCustomRDData::Clear();
}

void TCustomRDData::SetParentCursor(int16_t cursor)
{
    // The comparison with this ends the recursion at the absolute root. A root without a host
    // drops the request.
    if (TCustomRDData* root = GetAbsoluteRootData(); root != this)
        root->SetParentCursor(cursor);
    else if (TRDHost* host = GetHost())
        host->SetCursor(ScreenCursor(cursor));
}

// Item access.

QByteArray TCustomRDData::ItemTextAsAnsi(int i) const
{
    const TCustomRDItemInfo* item = ItemAt(i);
    const int styleNo = EffectiveStyleNo(*item);
    // Only text is converted: a negative style number marks an item that is no text, and its
    // stored bytes are returned as they are, like those of ANSI text.
    if (styleNo >= 0 && (item->ItemOptions & rdioUnicode))
        return Utf16ToAnsi(CodePageOfStyle(styleNo), TextOfItem(i));
    return TextOfItem(i);
}

// RDMaxInt means "the default text style of the paragraph". With DefStyleNo 3 the answer is 3;
// with -1, or without a style sheet, it is 0. Any other number comes back unchanged, negative ones
// included, so callers can still tell items that are no text.
int TCustomRDData::ResolveStyleNo(int styleNo, int paraNo) const
{
    if (styleNo != RDMaxInt)
        return styleNo;
    // GetRDStyle is not const because it is a virtual slot that subclasses may answer in their own
    // way; the cast only serves to call it.
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    const TParaInfo* para = sheet ? ParaStyleForReading(*sheet, paraNo) : nullptr;
    const int def = para ? para->DefStyleNo : -1;
    return def < 0 ? 0 : def;
}

int TCustomRDData::ItemLengthOf(int i) const
{
    const TCustomRDItemInfo* item = ItemAt(i);
    // An item that is no text takes one position, in step with StartOffsetOf (0) and EndOffsetOf
    // (1).
    if (item->StyleNo < 0)
        return 1;
    return CharLength(TextOfItem(i), item->ItemOptions);
}

int TCustomRDData::FirstItemOfPara(int i) const
{
    // Item 0 ends the walk whatever its bits say, so the answer is a valid index whenever i was
    // one.
    while (i > 0 && !StartsParagraph(i))
        --i;
    return i;
}

int TCustomRDData::FirstItemOfLine(int i) const
{
    // StartsNewLine tests only the rdioContinuesPara bit, so an item after a line break inside a
    // paragraph stops the walk too.
    while (i > 0 && !StartsNewLine(i))
        --i;
    return i;
}

void TCustomRDData::ClampItemNo(int& i) const
{
    // The order of the two tests matters for an empty list: i becomes -1 first and then 0. The
    // result 0 therefore does not prove that an item exists. With 5 items, 9 becomes 4.
    if (i >= ItemCount())
        i = ItemCount() - 1;
    if (i < 0)
        i = 0;
}

int TCustomRDData::IndexOfItem(const TCustomRDItemInfo* item) const
{
    // Compares addresses in this document's own list only; an item of a nested document gives -1.
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemAt(i) == item)
            return i;
    return -1;
}

int TCustomRDData::IndexOfControl(const void* control) const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemAt(i)->OwnsControl(control))
            return i;
    return -1;
}

bool TCustomRDData::GetItemExtraIntProperty(int i, int id, int& value) const
{
    return ItemAt(i)->GetExtraIntProperty(id, value);
}

bool TCustomRDData::GetItemExtraStrProperty(int i, int id, QString& value) const
{
    return ItemAt(i)->GetExtraStrProperty(id, value);
}

bool TCustomRDData::BreaksPageBeforeItem(int i) const
{
    if (i < 0 || i >= ItemCount())
        throw ERichDocError("Item index is out of bounds");
    // A list marker stands before the first item of its paragraph's content, so the break is asked
    // of the marker when item i directly follows one.
    if (i > 0 && ItemAt(i - 1)->StyleNo == MarkerStyleNo)
        return ItemAt(i - 1)->BreaksPageBefore();
    return ItemAt(i)->BreaksPageBefore();
}

void TCustomRDData::SetBreaksPageBefore(int i, bool flag)
{
    if (i < 0 || i >= ItemCount())
        throw ERichDocError("Item index is out of bounds");
    // The flag goes to item i itself; a marker before it is not looked for here, unlike in
    // BreaksPageBeforeItem.
    ItemAt(i)->SetBreaksPageBefore(flag);
}

uint32_t TCustomRDData::CodePageOfStyle(int n) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    if (!sheet)
        return 0;
    // A negative number, a sheet without styles and DEFAULT_CHARSET all lead to the sheet's
    // DefCodePage. Without a sheet the answer is 0, which is CP_ACP.
    const TFontInfo* style = n >= 0 ? TextStyleForReading(*sheet, n) : nullptr;
    if (!style || style->Charset == DEFAULT_CHARSET)
        return sheet->DefCodePage;
    return CodePageOfCharset(style->Charset);
}

uint32_t TCustomRDData::GetDefCodePage() const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    return sheet ? sheet->DefCodePage : 0;
}

uint32_t TCustomRDData::LocaleOfStyle(int n) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    // Without a sheet, or for a negative style number, the language of charset 0 is used.
    return LocaleOfLanguage(sheet && n >= 0 ? LanguageOfCharset(sheet->TextStyles().TextStyleAt(n)->Charset) : LanguageOfCharset(0));
}

bool TCustomRDData::TextStyleGoesToHtml(int n) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    if (!sheet)
        return true;
    const uint8_t options = sheet->TextStyles().TextStyleAt(n)->Options;
    // Text is held back from HTML only when its style is marked as RTF code and not also as HTML
    // code. With neither bit or with both it is written.
    return (options & rdteoHTMLCode) || !(options & rdteoRTFCode);
}

bool TCustomRDData::IsDelimiterA(char ch) const
{
    return const_cast<TCustomRDData*>(this)->GetDelimiters().contains(ch);
}

bool TCustomRDData::IsDelimiterW(char16_t code) const
{
    // The range test must come before the cast: U+0120 cut to one byte would be 0x20 and pass for
    // a space.
    return code <= 255 && IsDelimiterA(static_cast<char>(code));
}

bool TCustomRDData::ItemIsDoubleByte(int i) const
{
    // An index outside the list, such as the default -1 of IsDelimiterAt, is answered from the
    // default code page.
    if (i < 0 || i >= ItemCount())
        return IsDoubleByteCodePage(GetDefCodePage());
    const TCustomRDItemInfo* item = ItemAt(i);
    if (item->ItemOptions & rdioUnicode)
        return false;
    const int styleNo = EffectiveStyleNo(*item);
    return IsDoubleByteCodePage(styleNo >= 0 ? CodePageOfStyle(styleNo) : GetDefCodePage());
}

bool TCustomRDData::IsDelimiterAt(const QByteArray& s, int pos, uint8_t options, int itemNo) const
{
    if (options & rdioUnicode) {
        // Position 3 is the unit in bytes 4 and 5, so the string needs at least 6 bytes; a
        // position with no complete unit is no delimiter.
        const qsizetype at = 2 * static_cast<qsizetype>(pos - 1);
        if (pos < 1 || at + 1 >= s.size())
            return false;
        const char16_t code = static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
        return IsDelimiterW(code);
    }
    if (pos < 1 || pos > s.size())
        return false;
    if (ItemIsDoubleByte(itemNo)) {
        // A byte inside a double-byte character is never a delimiter.
        const uint32_t cp = itemNo >= 0 && itemNo < ItemCount() ? CodePageOfStyle(EffectiveStyleOfItem(itemNo))
                                                                : GetDefCodePage();
        // A trail byte can have the value of an ordinary character, so the characters are counted
        // off from the start of the text. With a two-byte character followed by a comma, position
        // 2 is skipped over (i goes from 0 to 2) and answers false, while position 3 is met
        // exactly and its comma is tested.
        qsizetype i = 0;
        while (i < pos - 1)
            i += DoubleByteCharSize(s, i, cp);
        if (i != pos - 1)
            return false;
    }
    return IsDelimiterA(s[pos - 1]);
}

int TCustomRDData::NextCharPos(const QByteArray& s, int i, int pos) const
{
    const uint8_t options = (i >= 0 && i < ItemCount()) ? ItemOptionsOf(i) : 0;
    if (options & rdioUnicode) {
        const qsizetype at = 2 * static_cast<qsizetype>(pos - 1);
        // Both units must be complete before they are read as a pair. With a surrogate pair in 4
        // bytes, position 1 gives at = 0, the test 3 < 4 holds, and the answer is 3.
        if (at + 3 < s.size()) {
            const char16_t unit = static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
            const char16_t next = static_cast<unsigned char>(s[at + 2]) | (static_cast<unsigned char>(s[at + 3]) << 8);
            if (QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(next))
                return pos + 2;
        }
        return pos + 1;
    }
    if (!ItemIsDoubleByte(i) || pos < 1 || pos > s.size())
        return pos + 1;
    const uint32_t cp = CodePageOfStyle(EffectiveStyleOfItem(i));
    // Walks whole characters from the start. A two-byte character at position 1 leaves at = 0 and
    // gives 0 + 2 + 1 = 3.
    qsizetype at = 0;
    while (at < pos - 1)
        at += DoubleByteCharSize(s, at, cp);
    return static_cast<int>(at + DoubleByteCharSize(s, at, cp) + 1);
}

int TCustomRDData::PrevCharPos(const QByteArray& s, int i, int pos) const
{
    const uint8_t options = (i >= 0 && i < ItemCount()) ? ItemOptionsOf(i) : 0;
    if (options & rdioUnicode) {
        if (pos <= 1)
            return 1;
        // This is the byte offset of the unit just before pos. For a surrogate pair in positions 1
        // and 2 and pos 3, at is 2: bytes 2 and 3 hold the low half, bytes 0 and 1 the high half,
        // and the answer is 1.
        const qsizetype at = 2 * static_cast<qsizetype>(pos - 2);
        if (pos >= 3 && at + 1 < s.size()) {
            const char16_t unit = static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
            const char16_t prev = static_cast<unsigned char>(s[at - 2]) | (static_cast<unsigned char>(s[at - 1]) << 8);
            if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(prev))
                return pos - 2;
        }
        return pos - 1;
    }
    if (!ItemIsDoubleByte(i) || pos < 2)
        return pos - 1;
    const uint32_t cp = CodePageOfStyle(EffectiveStyleOfItem(i));
    // Double-byte text cannot be read backwards reliably, so the walk goes forward and keeps the
    // start of the last character before pos. For one single-byte and one two-byte character and
    // pos 4, last goes 0, then 1, and the answer is 2.
    qsizetype at = 0;
    qsizetype last = 0;
    // Cut to the text's length so that a position beyond the end gives the start of the last
    // character.
    const qsizetype limit = std::min<qsizetype>(pos - 1, s.size());
    while (at < limit) {
        last = at;
        at += DoubleByteCharSize(s, at, cp);
    }
    return static_cast<int>(last + 1);
}

TRDBiDiMode TCustomRDData::BiDiModeOfPara(int n) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    // A direction set in the paragraph style wins; an unspecified one leaves the choice to the
    // document.
    if (sheet && sheet->ParaStyles().ParaStyleAt(n)->BiDiMode != TRDBiDiMode::rdbdUnspecified)
        return sheet->ParaStyles().ParaStyleAt(n)->BiDiMode;
    return self->GetBiDiMode();
}

TRDBiDiMode TCustomRDData::BiDiModeOfItem(int i) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    const int styleNo = EffectiveStyleOfItem(i);
    // The text style is asked first, then BiDiModeOfPara, which falls back to the document. Items
    // that are no text start with the paragraph.
    if (sheet && styleNo >= 0 && sheet->TextStyles().TextStyleAt(styleNo)->BiDiMode != TRDBiDiMode::rdbdUnspecified)
        return sheet->TextStyles().TextStyleAt(styleNo)->BiDiMode;
    return BiDiModeOfPara(ParaOfItem(i));
}

namespace {
// One hook serves all documents of the process, and nothing here locks it.
std::function<void()> RDBeepHookFunction;
}

void TCustomRDData::BeepIfEnabled() const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    // A document without a style sheet stays silent.
    if (!sheet || !sheet->UseSound)
        return;
    RDSystemBeep();
}

void RDSystemBeep()
{
    if (RDBeepHookFunction)
        RDBeepHookFunction();
    else
        QApplication::beep();
}

std::function<void()> SetRDBeepHook(std::function<void()> hook)
{
    // After the swap the parameter holds the former hook, so a caller can put it back by passing
    // the answer to a second call.
    std::swap(RDBeepHookFunction, hook);
    return hook;
}

void TCustomRDData::ReplaceNulChars(QByteArray& s)
{
    // Works byte by byte and so fits ANSI text only: the UTF-16LE letter A, bytes 41 00, would
    // become 41 3F.
    s.replace('\0', '?');
}

void TCustomRDData::UpdateItemsPalette()
{
    // Shared items belong to another document, so they are left alone here.
    if (SharesItems())
        return;
    const TRDPaletteAction action = GetDoInPaletteMode();
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->UpdatePaletteInfo(action, false);
}

// Adding items.

void TCustomRDData::AddItem(const QByteArray& text, std::unique_ptr<TCustomRDItemInfo> item)
{
    const int count = ItemCount();
    // ParaNo -1 asks to continue the last paragraph. It is granted only when there is a last item
    // and that item answers false to GetBoolValue(0); the new item then takes over its paragraph
    // number.
    if (item->ParaNo == -1 && count > 0 && !ItemAt(count - 1)->GetBoolValue(0)) {
        item->SetContinuesPara(true);
        item->ParaNo = ItemAt(count - 1)->ParaNo;
    } else {
        // A marker at the end of the list would be left alone in its paragraph once a new one
        // starts, so an empty text item is added behind it first.
        if (count > 0 && ItemAt(count - 1)->StyleNo == MarkerStyleNo)
            AddTextRawNoTag(QByteArray(), 0, -1);
        item->ItemOptions &= ~rdioContinuesPara;
        // While AllowNewPara is off, an item that would start a paragraph becomes a line break
        // within the current one. The very first item has nothing to break from, so it loses the
        // bit, as does an item that answers true to GetBoolValue(0).
        if ((item->ItemOptions & rdioLineBreakBefore) || !AllowNewPara) {
            if (!item->GetBoolValue(0) && ItemCount() > 0)
                item->ItemOptions |= rdioLineBreakBefore;
            else
                item->ItemOptions &= ~rdioLineBreakBefore;
        } else {
            item->ItemOptions &= ~rdioLineBreakBefore;
        }
        // Reached with -1 when the list was empty or continuing was refused; paragraph style 0 is
        // used then.
        if (item->ParaNo == -1)
            item->ParaNo = 0;
    }
    AddItemAsIs(text, std::move(item));
}

void TCustomRDData::AddItemAsIs(const QByteArray& text, std::unique_ptr<TCustomRDItemInfo> owned)
{
    TCustomRDItemInfo* item = owned.get();
    // A checkpoint the item brings along is taken off it and made the pending one, so that it
    // enters this document's chain by the same way as any other.
    if (const std::unique_ptr<TRDCPInfo> carried = std::move(item->Checkpoint))
        SetPendingCheckpoint(carried->Name, carried->RaiseEvent, carried->Tag);
    TRDCPInfo* after = LastCP;
    AttachPendingCheckpoint(item, after, PendingCP);
    item->UpdatePaletteInfo(GetDoInPaletteMode(), false);
    // Inserting works on a copy, so the caller's text stays as it was and the list stores what the
    // item made of it.
    QByteArray stored = text;
    item->Inserting(this, stored, false);
    FItems->push_back({stored, std::move(owned)});
    NoteItemsChanged();
    // Inserted and the two lists need the item's final index, so they follow the push. The plain
    // pointer stays good because the list now owns the object.
    item->Inserted(this, ItemCount() - 1);
    AddSeqItemToList(ItemCount() - 1);
    AddMarkerToList(ItemCount() - 1);
}

void TCustomRDData::ConvertForStyle(QByteArray& s, int styleNo, int paraNo) const
{
    // Any negative style number stands for the paragraph's default style here, just as in
    // AddTextItem.
    if (styleNo < 0)
        styleNo = RDMaxInt;
    // For -1 the paragraph is that of the last item, the one the text is about to continue.
    if (paraNo == -1)
        paraNo = ItemCount() > 0 ? ParaOfItem(ItemCount() - 1) : 0;
    const int effective = ResolveStyleNo(styleNo, paraNo);
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    if (sheet && sheet->TextStyles().TextStyleAt(effective)->Unicode)
        s = AnsiToUtf16(CodePageOfStyle(effective), s);
}

void TCustomRDData::AddTextItem(const QByteArray& s, int styleNo, int paraNo, const TRDTag& tag, bool expandTabs)
{
    std::unique_ptr<TCustomRDItemInfo> item(TextItemClass(this));
    item->StyleNo = styleNo < 0 ? RDMaxInt : styleNo;
    item->ParaNo = paraNo;
    item->Tag = tag;
    const TRDStyle* sheet = GetRDStyle();
    const int effective = ResolveStyleNo(item->StyleNo, paraNo);
    const bool unicode = sheet && sheet->TextStyles().TextStyleAt(effective)->Unicode;
    // The bit only describes the bytes; nothing is converted here. Callers of the raw methods must
    // pass UTF-16LE text for a Unicode style, and the AddTextConverted methods do so through
    // ConvertForStyle.
    if (unicode)
        item->ItemOptions |= rdioUnicode;
    AddItem(expandTabs ? ExpandTabs(s, effective, unicode) : s, std::move(item));
}

void TCustomRDData::AddTextRawKeepTabs(const QByteArray& s, int styleNo, int paraNo, const TRDTag& tag)
{
    AddTextItem(s, styleNo, paraNo, tag, false);
}

void TCustomRDData::AddTextRaw(const QByteArray& s, int styleNo, int paraNo, const TRDTag& tag)
{
    AddTextItem(s, styleNo, paraNo, tag, true);
}

void TCustomRDData::ReserveItems(int count)
{
    if (FItems && count > 0)
        FItems->reserve(size_t(count));
}

void TCustomRDData::AddTextRawNoTag(const QByteArray& s, int styleNo, int paraNo)
{
    AddTextRaw(s, styleNo, paraNo, TRDTag());
}

void TCustomRDData::AddTextConvertedKeepTabs(const QByteArray& s, int styleNo, int paraNo, const TRDTag& tag)
{
    QByteArray text = s;
    ConvertForStyle(text, styleNo, paraNo);
    AddTextRawKeepTabs(text, styleNo, paraNo, tag);
}

void TCustomRDData::AddTextConverted(const QByteArray& s, int styleNo, int paraNo, const TRDTag& tag)
{
    QByteArray text = s;
    ConvertForStyle(text, styleNo, paraNo);
    AddTextRaw(text, styleNo, paraNo, tag);
}

QByteArray TCustomRDData::ExpandTabs(const QByteArray& s, int styleNo, bool unicode) const
{
    auto* self = const_cast<TCustomRDData*>(this);
    const TRDStyle* sheet = self->GetRDStyle();
    if (!sheet)
        return unicode ? ExpandTabsUnicode(s, 8) : ExpandTabsAnsi(s, 8);
    // With a sheet the style decides between the two forms and the unicode argument is not looked
    // at; it counts only when there is no sheet, where a tab is 8 wide.
    if (sheet->TextStyles().TextStyleAt(styleNo)->Unicode)
        return ExpandTabsUnicode(s, sheet->SpacesInTab);
    return ExpandTabsAnsi(s, sheet->SpacesInTab);
}

bool TCustomRDData::AddMultilineText(const QByteArray& s, int styleNo, int firstParaNo, int paraNo,
                                     const TRDTag& tag)
{
    return AddTextLines(s, styleNo, firstParaNo, paraNo, false, true, tag);
}

bool TCustomRDData::AddTextLines(const QByteArray& s, int styleNo, int firstParaNo, int paraNo, bool oneParagraph,
                                 bool convert, const TRDTag& tag)
{
    const bool savedAllowNewPara = AllowNewPara;
    const bool tagsArePChars = TagsArePChars();
    const TRDStyle* sheet = GetRDStyle();
    // With SpacesInTab below 1 tabs become items of their own; otherwise they stay in the segment
    // and are expanded when it is added.
    const bool tabItems = sheet && sheet->SpacesInTab < 1;
    bool result = true;
    try {
        // A negative firstParaNo joins the first segment to the last paragraph. For "one", an
        // empty line and "two", with firstParaNo 2 and paraNo 0, the items are "one" in paragraph
        // style 2, an empty text in 0 and "two" in 0.
        bool newPara = firstParaNo >= 0;
        int currentPara = firstParaNo;
        bool pageBreak = false;
        bool addedOne = false;
        char partner = 0;
        qsizetype start = 0;
        auto flush = [&](qsizetype end) {
            // An empty segment is dropped only in the middle of a paragraph. At the start of one
            // it becomes an empty item, which is how blank lines survive.
            if (end <= start && !newPara)
                return;
            const QByteArray segment = s.mid(start, end - start);
            const int para = (newPara || pageBreak) ? currentPara : -1;
            const TRDTag itemTag = tagsArePChars ? CopyStringTag(tag, true) : tag;
            if (convert) {
                if (tabItems)
                    AddTextConvertedKeepTabs(segment, styleNo, para, itemTag);
                else
                    AddTextConverted(segment, styleNo, para, itemTag);
            } else if (tabItems) {
                AddTextRawKeepTabs(segment, styleNo, para, itemTag);
            } else {
                AddTextRaw(segment, styleNo, para, itemTag);
            }
            newPara = false;
            if (pageBreak) {
                ItemAt(ItemCount() - 1)->SetBreaksPageBefore(true);
                pageBreak = false;
            }
            // Switched off only after the first item, which may still start a paragraph; from then
            // on AddItem turns new paragraphs into line breaks.
            if (oneParagraph && !addedOne)
                AllowNewPara = false;
            addedOne = true;
        };
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char c = s[i];
            // The second half of a CR LF or LF CR pair is swallowed. In "a\r\nb" the CR adds "a"
            // and the LF only moves start to 3. Two LF in a row do not match and give an empty
            // line.
            if (partner && c == partner) {
                start = i + 1;
                partner = 0;
                continue;
            }
            partner = 0;
            if (c == '\n' || c == '\r' || c == '\f' || (c == '\t' && tabItems)) {
                flush(i);
                start = i + 1;
                if (c == '\t') {
                    auto tab = std::make_unique<TRDTabItemInfo>(this);
                    tab->StyleNo = TabStyleNo;
                    tab->TextStyleNo = styleNo;
                    tab->ParaNo = newPara ? currentPara : -1;
                    AddItem(QByteArray(), std::move(tab));
                    newPara = false;
                } else {
                    newPara = true;
                    // Paragraphs after the first take paraNo.
                    currentPara = paraNo;
                    if (c == '\n')
                        partner = '\r';
                    else if (c == '\r')
                        partner = '\n';
                    else if (AllowsPageBreaks())
                        pageBreak = true;
                }
            }
        }
        // Adds the rest after the last separator. A text that ends in a line break thus gets an
        // empty last item.
        flush(s.size());
    } catch (...) {
        // A failure is reported as false; items added before it stay in the document.
        result = false;
    }
    // Runs after success and failure alike, since flush may have switched the flag off.
    AllowNewPara = savedAllowNewPara;
    return result;
}

void TCustomRDData::UnifyParaNoOfParagraph(int i)
{
    if (ItemCount() == 0)
        return;
    if (i >= ItemCount())
        i = ItemCount() - 1;
    // Starts from the paragraph's first item, whose number the following items take over. An index
    // past the end means the last paragraph.
    i = FirstItemOfPara(std::max(i, 0));
    const int paraNo = ParaOfItem(i);
    for (int j = i + 1; j < ItemCount() && !StartsParagraph(j); ++j)
        ItemAt(j)->ParaNo = paraNo;
}

// Removing items.

void TCustomRDData::FreeItem(std::unique_ptr<TCustomRDItemInfo> item, bool keepLists)
{
    if (!item)
        return;
    // The lists and the checkpoint chain must let go while the item still exists. After that it is
    // freed on return, unless FFreedLater takes it.
    RemoveSeqItemFromList(item.get(), keepLists);
    RemoveMarkerFromList(item.get(), keepLists);
    FreeCheckpoint(item->Checkpoint, true, true);
    // A plain text item holds only its values: nothing of the window's.
    if (FFreedLater && typeid(*item) == typeid(TRDTextItemInfo))
        FFreedLater->push_back(std::move(item));
}

void TCustomRDData::FreeItemAt(int i, bool keepLists)
{
    TCustomRDItemInfo* item = ItemAt(i);
    // The handler receives a copy of the text, which lives through both notifications.
    QByteArray text = TextOfItem(i);
    DoItemAction(TRDItemAction::rdiaDestroying, item, text, this);
    DoControlItemAction(TRDControlAction::rdcaDestroy, item, i);
    // Moving the item out leaves an entry with a null pointer in the list. The caller must erase
    // it, as DeleteItemRange and Clear do.
    FreeItem(std::move((*FItems)[i].Item), keepLists);
}

std::unique_ptr<TCustomRDItemInfo> TCustomRDData::TakeItem(int i, QByteArray* text)
{
    if (SharesItems() || i < 0 || i >= ItemCount())
        throw ERichDocError("Item index is out of bounds");
    TRDItemEntry& entry = (*FItems)[i];
    TCustomRDItemInfo* item = entry.Item.get();
    RemoveSeqItemFromList(item, false);
    RemoveMarkerFromList(item, false);
    // Only the link goes; the checkpoint stays with the item, and GiveItem counts it and links it
    // again.
    if (item->Checkpoint)
        UnlinkCheckpoint(item->Checkpoint.get(), true);
    ForgetItem(item);
    std::unique_ptr<TCustomRDItemInfo> taken = std::move(entry.Item);
    if (text)
        *text = std::move(entry.Text);
    FItems->erase(FItems->begin() + i);
    NoteItemsChanged();
    return taken;
}

void TCustomRDData::GiveItem(int index, const QByteArray& text, std::unique_ptr<TCustomRDItemInfo> item)
{
    if (SharesItems() || !FItems || index < 0 || index > ItemCount() || !item)
        throw ERichDocError("Item index is out of bounds");
    TCustomRDItemInfo* given = item.get();
    // Inserted before the checkpoint and the lists are handled, since those calls look at the item
    // through its index.
    FItems->insert(FItems->begin() + index, {text, std::move(item)});
    NoteItemsChanged();
    if (TRDCPInfo* cp = given->Checkpoint.get()) {
        cp->Item = given;
        ++CPCount;
        LinkCheckpoint(cp, index);
    }
    AddSeqItemToList(index);
    AddMarkerToList(index);
}

void TCustomRDData::DeleteItemRange(int first, int count)
{
    if (SharesItems() || first < 0 || first >= ItemCount())
        return;
    // With 10 items, first 8 and count 5, two items are removed. A bad first index is ignored
    // here, where TakeItem raises.
    count = std::min(count, ItemCount() - first);
    if (count <= 0)
        return;
    // All items are freed before any entry is erased, so the indexes passed to the handlers stay
    // right and the list closes up only once.
    for (int i = first; i < first + count; ++i)
        FreeItemAt(i, false);
    FItems->erase(FItems->begin() + first, FItems->begin() + first + count);
    NoteItemsChanged();
}

void TCustomRDData::Clear()
{
    // Remembers whether clearing was already under way, so that an inner call does not drop the
    // bit the outer one still needs.
    const uint32_t wasClearing = State & rdstClearing;
    State |= rdstClearing;
    State &= ~(rdstFirstParaAborted | rdstLastParaAborted);
    FirstParaMarkerListNo = -1;
    FirstParaMarkerLevel = -1;
    if (FItems && !SharesItems()) {
        DestroyOwnMarkerListForClear();
        DestroyOwnSeqListForClear();
        // A long document's text items and texts are freed off the window's
        // thread (a tenth of a second for 150,000 lines); every item still
        // leaves the document here, in order.
        struct TFreedLater {
            std::vector<std::unique_ptr<TCustomRDItemInfo>> Items;
            std::vector<TRDItemEntry> Entries;
        };
        std::unique_ptr<TFreedLater> later;
        if (ItemCount() >= LongListPieces) {
            later = std::make_unique<TFreedLater>();
            later->Items.reserve(static_cast<std::size_t>(ItemCount()));
            FFreedLater = &later->Items;
        }
        try {
            // An entry can be empty if an earlier removal stopped halfway, hence the test.
            for (int i = 0; i < ItemCount(); ++i)
                if (ItemAt(i))
                    FreeItemAt(i, true);
        } catch (...) {
            // FFreedLater points into a local object that is about to go, so it must be reset
            // before the exception leaves.
            FFreedLater = nullptr;
            throw;
        }
        FFreedLater = nullptr;
        if (later) {
            // The entries, with their texts, move out in one step and leave an empty list behind.
            later->Entries = std::exchange(*FItems, {});
            FreeOffWindowThread(std::move(later));
        } else {
            FItems->clear();
        }
        NoteItemsChanged();
    }
    // The pending checkpoint was never in the chain, so it is not unlinked.
    FreeCheckpoint(PendingCP, false, true);
    FirstCP = nullptr;
    LastCP = nullptr;
    // Document properties are kept while items are only being moved to another document.
    if (!(State & rdstMovingItems) && FItems)
        if (QStringList* properties = GetDocProperties())
            properties->clear();
    State = (State & ~rdstClearing) | wasClearing;
}

void TCustomRDData::DoControlItemAction(TRDControlAction action, TCustomRDItemInfo* item, int itemNo)
{
    // Items that hold no control are passed over; for the others the absolute root is told, with
    // the item's index in this document.
    void* control = nullptr;
    if (!item || !item->GetHeldControl(control))
        return;
    GetAbsoluteRootData()->DoControlAction(action, itemNo, control);
}

// Style upkeep.

void TCustomRDData::MarkStylesInUse(TRDStyleUsage& usage) const
{
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->MarkStylesInUse(usage);
}

void TCustomRDData::UpdateStyles(const TRDStyleMaps& maps)
{
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->UpdateStyles(maps);
}

namespace {

// Marks a style and, recursively, the styles it refers to; a reference past
// the collection is cut to -1.
template <typename Get>
void MarkReferences(TRDIntegerList& used, int index, const Get& references, std::vector<bool>& visited)
{
    // The visited test ends cycles, such as two styles that name each other as the next style.
    if (index < 0 || index >= used.Count() || visited[index])
        return;
    visited[index] = true;
    used.SetItem(index, 1);
    for (int next : references(index))
        MarkReferences(used, next, references, visited);
}

}  // namespace

// Deletes nothing itself: it fills usage with the styles to keep, namely those the items use and
// those reached from them.
void TCustomRDData::DeleteUnusedStyles(TRDStyleUsage& usage)
{
    TRDStyle* sheet = GetRDStyle();
    InitStyleUsage(usage, sheet);
    MarkUsedStyles(usage);
    if (!sheet)
        return;
    auto inRange = [](int v, int count) { return v >= 0 && v < count ? v : -1; };
    if (usage.DoPara) {
        std::vector<bool> visited(usage.ParaUsed.Count(), false);
        const int count = sheet->ParaStyles().Count();
        auto refs = [&](int i) {
            const TParaInfo& p = *sheet->ParaStyles().ParaStyleAt(i);
            return std::vector<int>{inRange(p.BaseStyleNo, count), inRange(p.NextParaNo, count)};
        };
        for (int i = 0; i < usage.ParaUsed.Count(); ++i)
            if (usage.ParaUsed[i] == 1 && !visited[i])
                MarkReferences(usage.ParaUsed, i, refs, visited);
    }
    if (usage.DoText) {
        // Must follow the paragraph pass: a paragraph style kept only through a reference also
        // needs its default text style kept.
        for (int i = 0; i < usage.ParaUsed.Count() && i < sheet->ParaStyles().Count(); ++i) {
            const int def = sheet->ParaStyles().ParaStyleAt(i)->DefStyleNo;
            if (usage.ParaUsed[i] == 1 && def >= 0 && def < usage.TextUsed.Count())
                usage.TextUsed.SetItem(def, 1);
        }
        // The default Unicode style is kept even when no item uses it; a number beyond the
        // collection is reset to -1.
        const int defUnicode = sheet->DefUnicodeStyle;
        if (defUnicode >= 0 && defUnicode < usage.TextUsed.Count())
            usage.TextUsed.SetItem(defUnicode, 1);
        else if (defUnicode >= 0)
            sheet->DefUnicodeStyle = -1;
        std::vector<bool> visited(usage.TextUsed.Count(), false);
        const int count = sheet->TextStyles().Count();
        auto refs = [&](int i) {
            const TFontInfo& f = *sheet->TextStyles().TextStyleAt(i);
            return std::vector<int>{inRange(f.BaseStyleNo, count), inRange(f.NextStyleNo, count)};
        };
        // Marks added by the two steps above are followed here too, so their base and next styles
        // are kept as well.
        for (int i = 0; i < usage.TextUsed.Count(); ++i)
            if (usage.TextUsed[i] == 1 && !visited[i])
                MarkReferences(usage.TextUsed, i, refs, visited);
    }
}

// Base answers of the slots.

TRDStyle* TCustomRDData::GetRDStyle()
{
    // Nested documents climb to the nearest parent with a sheet; without one the answer is null,
    // which is why callers test it.
    TCustomRDData* parent = GetParentData();
    return parent ? parent->GetRDStyle() : nullptr;
}

void TCustomRDData::GetSaveRange(int, TRDSaveRange& range)
{
    range.FirstPartCode = 0;
    range.LastPartCode = 0;
    range.NestedItem = nullptr;
    range.StartItemNo = 0;
    // The scope is ignored and the whole document is meant. An empty one gives the range 0 to -1,
    // and the offsets are left untouched.
    range.EndItemNo = ItemCount() - 1;
    if (ItemCount() == 0)
        return;
    range.StartOffs = StartOffsetOf(0);
    range.EndOffs = EndOffsetOf(ItemCount() - 1);
}

bool TCustomRDData::InsertItem(int& index, QByteArray& text, TCustomRDItemInfo*& item, bool, bool& reformatAll,
                               int& newListNo)
{
    newListNo = -1;
    reformatAll = false;
    // Works on the caller's own text, unlike AddItemAsIs, which passes a copy.
    item->Inserting(this, text, false);
    // From here the list owns the item, and the caller must not free it. The index must lie
    // between 0 and ItemCount().
    FItems->insert(FItems->begin() + index, {text, std::unique_ptr<TCustomRDItemInfo>(item)});
    NoteItemsChanged();
    item->Inserted(this, index);
    AddSeqItemToList(index);
    AddMarkerToList(index);
    return true;
}
