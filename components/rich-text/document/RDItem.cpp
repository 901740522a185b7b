/*
 * Gives document items their shared behaviour: paragraph flags, RDF property lines, misspelling
 * marks that follow edits, creation, copying, and cutting a picture over printed pages. New items
 * come from factories, chosen by StyleNo from the text factory, the document or a registry guarded
 * by a mutex. When reading, a property name becomes a number that goes to virtual setters; when
 * saving, each class writes its base's properties first, and the counting methods repeat the same
 * conditions. For printing, InitSplit must make the first part before SplitAt can cut it.
 */
#include "document/RDItem.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "core/RDError.h"
#include "core/RDFStream.h"
#include "document/RDMisspellMark.h"
#include "document/RDTextItems.h"

// Checkpoints.

void TRDCPInfo::Assign(const TRDCPInfo& source, bool tagsArePChars)
{
    // Item, ItemNo and the chain links are left alone, so a copy belongs to no item and no chain
    // until its new owner links it.
    Name = source.Name;
    RaiseEvent = source.RaiseEvent;
    Sticky = source.Sticky;
    Tag = CopyStringTag(source.Tag, tagsArePChars);
}

std::unique_ptr<TRDCPInfo> TRDCPInfo::CreateCopy(bool tagsArePChars) const
{
    auto copy = std::make_unique<TRDCPInfo>();
    copy->Assign(*this, tagsArePChars);
    return copy;
}

// The item base.

TCustomRDItemInfo::TCustomRDItemInfo(TCustomRDData*) {}

TCustomRDItemInfo::~TCustomRDItemInfo() = default;

void TCustomRDItemInfo::SetContinuesPara(bool value)
{
    // Continuing a paragraph excludes both kinds of break, so setting this flag clears them in the
    // same step. Clearing it does not bring an earlier break back.
    if (value)
        ItemOptions = (ItemOptions | rdioContinuesPara) & ~(rdioPageBreakBefore | rdioLineBreakBefore);
    else
        ItemOptions &= ~rdioContinuesPara;
}

void TCustomRDItemInfo::SetBreaksPageBefore(bool value)
{
    if (value)
        ItemOptions = (ItemOptions | rdioPageBreakBefore) & ~(rdioContinuesPara | rdioLineBreakBefore);
    else
        ItemOptions &= ~rdioPageBreakBefore;
}

void TCustomRDItemInfo::SetLineBreakBefore(bool value)
{
    // An item that answers true to GetBoolValue(0), as full-line items do, can't take a line
    // break: asking for one ends in the else branch and clears the flag. A page break flag already
    // set stays in either case.
    if (value && !GetBoolValue(0))
        ItemOptions = (ItemOptions | rdioLineBreakBefore) & ~rdioContinuesPara;
    else
        ItemOptions &= ~rdioLineBreakBefore;
}

int TCustomRDItemInfo::GetActualStyleNo(const TRDStyle* rdStyle) const
{
    // RDMaxInt stands for "the paragraph's default text style". Without a style object, or when
    // the paragraph style names no default (a negative DefStyleNo), the result is text style 0.
    // With a style object, ParaNo must be a valid paragraph style index here.
    if (StyleNo != RDMaxInt)
        return StyleNo;
    const int def = rdStyle ? rdStyle->ParaStyles().ParaStyleAt(ParaNo)->DefStyleNo : -1;
    return def < 0 ? 0 : def;
}

int TCustomRDItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    return scaling ? ScaleToDeviceX(20, scaling) : 20;
}

bool TCustomRDItemInfo::GetBoolValue(int id) const
{
    // The base says yes to 1, 2 and everything from 12 up, and no to the rest, 0 included.
    // TRDFullLineItemInfo turns the answer for 0 around.
    switch (id) {
    case 1: case 2: return true;
    default: return id >= 12;
    }
}

bool TCustomRDItemInfo::GetBoolValueEx(int id, const TRDStyle*) const
{
    // CanSplitFirst asks this same number 1 before it lets a picture be cut, so a class that
    // answers false there keeps its pictures whole.
    return id == 1;
}

std::unique_ptr<TRDDrawLineInfo> TCustomRDItemInfo::CreatePrintDrawItem(TCustomRDData*, const TRDResolutionInfo*)
{
    return std::make_unique<TRDDrawLineInfo>();
}

void TCustomRDItemInfo::Inserting(TCustomRDData* rdData, QByteArray& text, bool)
{
    if (rdData)
        rdData->DoItemAction(TRDItemAction::rdiaInserting, this, text, rdData);
}

void TCustomRDItemInfo::Inserted(TCustomRDData* rdData, int)
{
    if (!rdData)
        return;
    // The animator is brought up to date before the action is announced, so a handler of
    // rdiaInserted meets an item whose animator is already settled.
    UpdateAnimator(rdData);
    QByteArray empty;
    rdData->DoItemAction(TRDItemAction::rdiaInserted, this, empty, rdData);
}

void TCustomRDItemInfo::OnDocWidthChange(int, TRDDrawLineInfo*, bool, TCanvas*, TCustomRDData*,
                                         const TRDResolutionInfo*,
                                         int& extra, int& descent)
{
    descent = 1;
    extra = 0;
}

int TCustomRDItemInfo::GetRDFExtraPropertyCount() const
{
    // Counts one exactly when SaveRDFExtraProperties writes the hint line. Derived classes add
    // their own lines to both methods, and the two must change together.
    return Hint.isEmpty() ? 0 : 1;
}

void TCustomRDItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    if (!Hint.isEmpty())
        RDFWriteExtraStrProperty(stream, 1, Hint);
}

void TCustomRDItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    // StyleNo also selects the item's class, so it is taken only from a source of exactly the same
    // class; a derived or base class doesn't count. The other fields are copied from any item. Tag
    // and Checkpoint are not copied here, CreateItemCopy deals with them.
    if (typeid(source) == typeid(*this))
        StyleNo = source.StyleNo;
    ParaNo = source.ParaNo;
    ItemOptions = source.ItemOptions;
    Hint = source.Hint;
}

bool TCustomRDItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData*, int, int, int, QByteArray&, int&, int&)
{
    // An unknown or malformed property line is no error: ReadRDFExtraLine reports nothing and
    // reading goes on.
    ReadRDFExtraLine(line);
    return true;
}

void TCustomRDItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo*)
{
    if (rdData) {
        // The action gets a local copy of the text, so a change made to it would not reach the
        // document's own text.
        QByteArray text = rdData->TextOfItem(itemNo);
        rdData->DoItemAction(TRDItemAction::rdiaMovingToUndoList, this, text, rdData);
    }
    // Offset 0 drops the whole list of marks, and this happens without a document too.
    ClearWordPaintersFrom(0);
}

bool TCustomRDItemInfo::MouseMove(int, int, int itemNo, TCustomRDData* rdData)
{
    if (rdData && (rdData->GetOptions() & rdoShowItemHints))
        rdData->ShowItemHint(rdData->GetAbsoluteRootData()->DoItemHint(rdData, itemNo, Hint));
    return false;
}

int16_t TCustomRDItemInfo::GetJumpCursor(const TRDStyle* rdStyle) const
{
    return rdStyle ? rdStyle->JumpCursor : crJump;
}

void TCustomRDItemInfo::MarkStylesInUse(TRDStyleUsage& usage) const
{
    // A ParaNo outside the table is skipped, since the list has one entry for each paragraph style
    // that existed when InitStyleUsage filled it.
    if (ParaNo >= 0 && ParaNo < usage.ParaUsed.Count())
        usage.ParaUsed.SetItem(ParaNo, 1);
}

void TCustomRDItemInfo::UpdateStyles(const TRDStyleMaps& maps)
{
    // A map entry is one more than the distance the number moves down: with ParaNo 5 and an entry
    // of 3 the new number is 5 + 1 - 3 = 3, and an entry of 1 changes nothing. The entry is looked
    // up by the old number, so applying the same maps twice would shift the item twice.
    if (ParaNo >= 0 && ParaNo < maps.ParaMap.Count())
        ParaNo = ParaNo + 1 - maps.ParaMap[ParaNo];
}

bool TCustomRDItemInfo::SetExtraStrProperty(int id, const QString& value)
{
    // Number 1 is "hint" in StrPropertyNames. For other numbers the caller gets false and the item
    // stays unchanged.
    if (id != 1)
        return false;
    Hint = value;
    return true;
}

bool TCustomRDItemInfo::GetExtraStrProperty(int id, QString& value) const
{
    if (id != 1)
        return false;
    value = Hint;
    return true;
}

// Property lines.

namespace {

// A name's place in this table plus one is its property number: "vshift" is 1, "spacing" 9,
// "unremovable" 11. The setters, getters and savers below use these numbers directly, so a new
// name may only go at the end, and the limit 14 in the lookups has to grow with it.
const char* const IntPropertyNames[] = {"vshift", "vshiftabs", "width", "height", "transparent", "tmode", "tcolor",
                                        "minheightonpage", "spacing", "resizable", "unremovable", "nohtmlsize",
                                        "ainterval", "visible"};
// Numbered the same way from 1, separately from the integer names, so 1 means "hint" here and
// "vshift" there.
const char* const StrPropertyNames[] = {"hint", "alt", "filename"};

// A decimal number, 0 for text that is not one.
int ToIntOrZero(const QByteArray& s)
{
    bool ok = false;
    const int value = s.toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

int FindIntPropertyName(const QByteArray& name)
{
    // The match is exact and case-sensitive. Zero is no valid number, which lets ReadRDFExtraLine
    // use the result directly as found or not found.
    for (int i = 0; i < 14; ++i)
        if (name == IntPropertyNames[i])
            return i + 1;
    return 0;
}

int FindStrPropertyName(const QByteArray& name)
{
    for (int i = 0; i < 3; ++i)
        if (name == StrPropertyNames[i])
            return i + 1;
    return 0;
}

QByteArray IntPropertyName(int id)
{
    return id >= 1 && id <= 14 ? QByteArray(IntPropertyNames[id - 1]) : QByteArray();
}

QByteArray StrPropertyName(int id)
{
    return id >= 1 && id <= 3 ? QByteArray(StrPropertyNames[id - 1]) : QByteArray();
}

void TCustomRDItemInfo::ReadRDFExtraLine(const QByteArray& line)
{
    // The first equals sign divides the line, so a value may contain more of them: "hint=a=b" sets
    // the hint to "a=b". A line without one is ignored.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return;
    const QByteArray name = line.left(eq);
    const QByteArray value = line.mid(eq + 1);
    if (const int id = FindIntPropertyName(name)) {
        // Text that is no number, or one too large for an int, is passed on as 0. The setter's
        // result is dropped, so a known property that this class doesn't have disappears silently
        // and never reaches SetExtraCustomProperty.
        SetExtraIntProperty(id, ToIntOrZero(value));
        return;
    }
    if (const int id = FindStrPropertyName(name)) {
        SetExtraStrProperty(id, AnsiToStringKeepingBytes(value));
        return;
    }
    SetExtraCustomProperty(name, value);
}

void TCustomRDItemInfo::RDFWriteExtraIntProperty(TRDStream& stream, int id, int value)
{
    RDFWriteLine(stream, IntPropertyName(id) + '=' + QByteArray::number(value));
}

void TCustomRDItemInfo::RDFWriteExtraStrProperty(TRDStream& stream, int id, const QString& value)
{
    RDFWriteLine(stream, StrPropertyName(id) + '=' + StringToAnsiKeepingBytes(value));
}

// Misspelling marks.

void TCustomRDItemInfo::DropEmptyPainterList()
{
    // Keeps the rule that an item without marks holds no list at all; the other methods then need
    // only a null test, and AddMisspelling makes a new list when one is needed.
    if (WordPainters && WordPainters->Count() == 0)
        WordPainters.reset();
}

void TCustomRDItemInfo::AddMisspelling(int start, int length)
{
    if (!WordPainters)
        WordPainters = std::make_unique<TRDWordPainterList>();
    WordPainters->Add(std::make_unique<TRDWordMisspellPainter>(start, length));
}

bool TCustomRDItemInfo::IsMisspelledAt(int offset) const
{
    if (!WordPainters)
        return false;
    for (int i = 0; i < WordPainters->Count(); ++i) {
        const TRDWordPainter* p = WordPainters->PainterAt(i);
        // The end is exclusive here: a mark with start 5 and length 3 covers offsets 5, 6 and 7.
        if (p->StartOffset <= offset && offset < p->StartOffset + p->Length)
            return true;
    }
    return false;
}

bool TCustomRDItemInfo::GetMisspelling(int offset, int& start, int& length) const
{
    if (!WordPainters)
        return false;
    for (int i = WordPainters->Count() - 1; i >= 0; --i) {
        const TRDWordPainter* p = WordPainters->PainterAt(i);
        // Unlike IsMisspelledAt this also accepts the position just behind the word: start 5 and
        // length 3 match offsets 5 to 8. Where two marks both match, the one later in the list
        // wins. On false, start and length keep the caller's values.
        if (p->StartOffset <= offset && offset < p->StartOffset + p->Length + 1) {
            start = p->StartOffset;
            length = p->Length;
            return true;
        }
    }
    return false;
}

void TCustomRDItemInfo::ClearLiveSpelling()
{
    SpellFlags &= ~1;
    if (!WordPainters)
        return;
    // Goes backwards because Delete moves the later entries down. Only misspelling painters are
    // removed, painters of other classes stay.
    for (int i = WordPainters->Count() - 1; i >= 0; --i)
        if (dynamic_cast<TRDWordMisspellPainter*>(WordPainters->PainterAt(i)))
            WordPainters->Delete(i);
    DropEmptyPainterList();
}

void TCustomRDItemInfo::ClearWordPaintersFrom(int offset)
{
    SpellFlags &= ~1;
    if (!WordPainters)
        return;
    if (offset <= 1) {
        WordPainters.reset();
        return;
    }
    for (int i = WordPainters->Count() - 1; i >= 0; --i) {
        const TRDWordPainter* p = WordPainters->PainterAt(i);
        // Removes marks that reach past the offset, including those that begin before it. A mark
        // with start 5 and length 3 goes for offset 7 but stays for offset 8.
        if (offset < p->StartOffset + p->Length)
            WordPainters->Delete(i);
    }
    DropEmptyPainterList();
}

bool TCustomRDItemInfo::AdjustPaintersOnInsert(int offset, char ch, const TCustomRDData* rdData)
{
    const bool delimiter = rdData && rdData->IsDelimiterA(ch);
    // A letter joins a word it touches, a delimiter doesn't, and d widens the tests by one for the
    // letter. For a mark with start 5 and length 3, a letter at offsets 5 to 8 removes it, but a
    // delimiter only at 6 or 7, inside the word. Without a document the character counts as a
    // letter.
    const int d = delimiter ? 0 : 1;
    // The result is true for a delimiter even when no mark changes, and otherwise only when a mark
    // was removed.
    bool result = delimiter;
    if (!WordPainters)
        return result;
    for (int i = WordPainters->Count() - 1; i >= 0; --i) {
        TRDWordPainter* p = WordPainters->PainterAt(i);
        if (p->StartOffset + p->Length + d > offset) {
            if (p->StartOffset < offset + d) {
                WordPainters->Delete(i);
                result = true;
            } else {
                // The mark lies wholly behind the inserted character, so it moves on by that one
                // character.
                ++p->StartOffset;
            }
        }
    }
    DropEmptyPainterList();
    return result;
}

bool TCustomRDItemInfo::AdjustPaintersOnDelete(int offset, int count)
{
    bool result = false;
    if (!WordPainters)
        return result;
    for (int i = WordPainters->Count() - 1; i >= 0; --i) {
        TRDWordPainter* p = WordPainters->PainterAt(i);
        // For one deleted character and a mark with start 5 and length 3: at offset 3 the mark
        // moves to start 4, at offsets 4 to 8 it is removed because the deletion is in or next to
        // the word, and at 9 it stays as it is.
        if (p->StartOffset + p->Length + 1 > offset + count - 1) {
            if (p->StartOffset <= offset + 1) {
                WordPainters->Delete(i);
                result = true;
            } else {
                p->StartOffset -= count;
            }
        }
    }
    DropEmptyPainterList();
    return result;
}

// Non-text items.

int TRDNonTextItemInfo::GetRDFExtraPropertyCount() const
{
    return TCustomRDItemInfo::GetRDFExtraPropertyCount() + (Unremovable ? 1 : 0);
}

void TRDNonTextItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TCustomRDItemInfo::SaveRDFExtraProperties(stream);
    if (Unremovable)
        RDFWriteExtraIntProperty(stream, 11, 1);
}

void TRDNonTextItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    // A source that is not of this class leaves Unremovable as it was; the base still copies what
    // all items share.
    if (auto* s = dynamic_cast<const TRDNonTextItemInfo*>(&source))
        Unremovable = s->Unremovable;
    TCustomRDItemInfo::AssignProperties(source);
}

bool TRDNonTextItemInfo::SetExtraIntProperty(int id, int value)
{
    if (id != 11)
        return false;
    Unremovable = value != 0;
    return true;
}

bool TRDNonTextItemInfo::GetExtraIntProperty(int id, int& value) const
{
    if (id != 11)
        return false;
    value = Unremovable ? 1 : 0;
    return true;
}

bool TRDFullLineItemInfo::GetBoolValue(int id) const
{
    // This answer is what makes SetLineBreakBefore refuse a line break for full-line items.
    return id == 0 ? true : TRDNonTextItemInfo::GetBoolValue(id);
}

// Rect items.

TRDRectItemInfo::TRDRectItemInfo(TCustomRDData* rdData) : TRDNonTextItemInfo(rdData) {}

QByteArray TRDRectItemInfo::SaveRDFHeaderTail(TCustomRDData*) const
{
    // The enumerator's numeric value goes into the file, so the order of TRDItemVAlign must not
    // change. ReadRDFHeaderTail accepts 0 to 4 and has to follow if a value is added.
    return QByteArray::number(static_cast<int>(VAlign));
}

bool TRDRectItemInfo::ReadRDFHeaderTail(const char*& p, TCustomRDData*)
{
    // A header that ends before this field is valid and means baseline.
    if (*p == '\0' || *p == '\n' || *p == '\r') {
        VAlign = TRDItemVAlign::ivaBaseline;
        return true;
    }
    int32_t value = 0;
    if (!RDFReadInteger(p, value) || value < 0 || value > 4)
        return false;
    VAlign = static_cast<TRDItemVAlign>(value);
    return true;
}

int TRDRectItemInfo::GetRDFExtraPropertyCount() const
{
    // Only values that differ from a new item's defaults (shift 0, not absolute, spacing 1) are
    // counted and written, so changing a default in the class changes how existing files read.
    return TRDNonTextItemInfo::GetRDFExtraPropertyCount() + (VShift != 0 ? 1 : 0) + (VShiftAbs ? 1 : 0)
           + (Spacing != 1 ? 1 : 0);
}

void TRDRectItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TRDNonTextItemInfo::SaveRDFExtraProperties(stream);
    if (VShift != 0)
        RDFWriteExtraIntProperty(stream, 1, VShift);
    if (VShiftAbs)
        RDFWriteExtraIntProperty(stream, 2, 1);
    if (Spacing != 1)
        RDFWriteExtraIntProperty(stream, 9, Spacing);
}

void TRDRectItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDRectItemInfo*>(&source)) {
        MinHeightOnPage = s->MinHeightOnPage;
        VAlign = s->VAlign;
        VShift = s->VShift;
        VShiftAbs = s->VShiftAbs;
        Spacing = s->Spacing;
    }
    TRDNonTextItemInfo::AssignProperties(source);
}

bool TRDRectItemInfo::SetExtraIntProperty(int id, int value)
{
    switch (id) {
    case 1: VShift = value; return true;
    case 2: VShiftAbs = value != 0; return true;
    // Negative spacing becomes 0, as the spacing is added to part heights and subtracted from the
    // offered height when a picture is split.
    case 9: Spacing = std::max(value, 0); return true;
    default: return TRDNonTextItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRDRectItemInfo::GetExtraIntProperty(int id, int& value) const
{
    switch (id) {
    case 1: value = VShift; return true;
    case 2: value = VShiftAbs ? 1 : 0; return true;
    case 9: value = Spacing; return true;
    default: return TRDNonTextItemInfo::GetExtraIntProperty(id, value);
    }
}

QString TRDRectItemInfo::GetVShiftCSS(const TRDStyle* rdStyle) const
{
    const int height = GetImageHeight(rdStyle);
    if (VShift == 0 || height == 0 || VAlign != TRDItemVAlign::ivaBaseline)
        return {};
    // A relative shift is a percentage of the picture's height, cut towards zero: height 50 and
    // VShift 30 give 15. The product is formed in 64 bits so that large values can't overflow
    // before the division.
    const int shift = VShiftAbs ? VShift : static_cast<int>(static_cast<int64_t>(height) * VShift / 100);
    return QStringLiteral("vertical-align : %1").arg(shift);
}

// The registry: the kinds every document knows, then those a program
// registers. A function-local static is initialised once and safely.

namespace {

// Lock guards Entries; both the registering and the looking up take it first.
struct TRDItemRegistry {
    std::mutex Lock;
    std::vector<TRichDocItemTypeInfo> Entries = {
        {BreakStyleNo, &NewRDItem<TRDBreakItemInfo>},
        {TabStyleNo, &NewRDItem<TRDTabItemInfo>},
    };
};

TRDItemRegistry& Registry()
{
    static TRDItemRegistry registry;
    return registry;
}

// Adds the kind, or accepts it again with the same factory; false when the
// number is taken by another factory.
bool AddItemKind(TRDItemRegistry& registry, int32_t styleNo, TRDItemFactory itemClass)
{
    // The caller holds the lock, so testing the number and adding it are one step and two threads
    // can't both claim it.
    for (const auto& entry : registry.Entries) {
        if (entry.StyleNo != styleNo)
            continue;
        return entry.ItemClass == itemClass;
    }
    registry.Entries.push_back({styleNo, itemClass});
    return true;
}

}  // namespace

// Read each time a text item is made by number, so a replacement affects only items created
// afterwards.
TRDItemFactory TextItemClass = &NewRDItem<TRDTextItemInfo>;

void RegisterRDItemType(int32_t styleNo, TRDItemFactory itemClass)
{
    // -9 and above are records and the kinds every document knows; the
    // suite's other kinds are made by the documents of their layers.
    if (styleNo >= RDFExtraDataRecord || !itemClass || IsSuiteItemKind(styleNo))
        throw ERichDocError("Can't register RichDoc item type - this StyleNo is already registered");
    // A bad number, a null factory and a conflict give the same exception text, so the message
    // alone doesn't tell them apart. The arguments are checked before the lock is taken.
    auto& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    if (!AddItemKind(registry, styleNo, itemClass))
        throw ERichDocError("Can't register RichDoc item type - this StyleNo is already registered");
}

TRDItemFactory FindItemClass(std::span<const TRichDocItemTypeInfo> kinds, int32_t styleNo)
{
    for (const auto& kind : kinds)
        if (kind.StyleNo == styleNo)
            return kind.ItemClass;
    return nullptr;
}

TRDItemFactory DocumentItemClass(int32_t styleNo)
{
    auto& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    // The factory is returned by value, so it stays usable after the lock is released, even if a
    // later registration moves the entries.
    return FindItemClass(registry.Entries, styleNo);
}

std::unique_ptr<TCustomRDItemInfo> CreateItemByStyleNo(int32_t styleNo, TCustomRDData* rdData)
{
    TRDItemFactory factory = nullptr;
    // Numbers from 0 up are text styles and share one class. Negative numbers are kinds: a
    // document answers for those its root knows, and the shared registry is asked only when there
    // is no document.
    if (styleNo >= 0)
        factory = TextItemClass;
    else if (rdData)
        factory = rdData->ItemClassOf(styleNo);
    else
        factory = DocumentItemClass(styleNo);
    std::unique_ptr<TCustomRDItemInfo> item(factory ? factory(rdData) : nullptr);
    // The factory receives only the document and can't know the number, so it is set here. Callers
    // must be ready for null when no factory was found.
    if (item)
        item->StyleNo = styleNo;
    return item;
}

std::unique_ptr<TCustomRDItemInfo> CreateItemCopy(const TCustomRDItemInfo& source, TCustomRDData* rdData,
                                                  bool copyCheckpoint)
{
    std::unique_ptr<TCustomRDItemInfo> item(source.CreateSameClass(rdData));
    item->StyleNo = source.StyleNo;
    item->AssignProperties(source);
    const bool tagsArePChars = rdData && (rdData->GetOptions() & rdoTagsArePChars);
    if (copyCheckpoint && source.Checkpoint) {
        item->Checkpoint = source.Checkpoint->CreateCopy(tagsArePChars);
        // The copied checkpoint has no item yet and must point to the new one, not to the source.
        // Its place in a document's chain is still open.
        item->Checkpoint->Item = item.get();
    }
    // A source tag that holds a string is copied as one even if the target document's options
    // don't ask for string tags. The checkpoint's tag above follows the options alone.
    item->Tag = CopyStringTag(source.Tag, tagsArePChars || source.Tag.Str.has_value());
    return item;
}

// Style usage.

namespace {

void MarkStandardStyles(int count, const std::function<bool(int)>& standard, TRDIntegerList& list)
{
    for (int i = 0; i < count; ++i)
        if (standard(i))
            list.SetItem(i, 1);
}

}  // namespace

void InitStyleUsage(TRDStyleUsage& usage, TRDStyle* rdStyle)
{
    // Only the first call fills the lists; a later one returns at once, so marks already collected
    // are not wiped.
    if (usage.Initialized || !rdStyle)
        return;
    // A kind of style that is not being examined starts with all entries at 1, so all its styles
    // count as used. One that is examined starts at 0 and gets its marks below and from the items'
    // MarkStylesInUse.
    usage.TextUsed = TRDIntegerList::CreateFilled(rdStyle->TextStyles().Count(), usage.DoText ? 0 : 1);
    usage.ParaUsed = TRDIntegerList::CreateFilled(rdStyle->ParaStyles().Count(), usage.DoPara ? 0 : 1);
    usage.ListUsed = TRDIntegerList::CreateFilled(rdStyle->ListStyles().Count(), usage.DoList ? 0 : 1);
    // The default Unicode style counts as used even if no item has it. An index past the end of
    // the text styles is reset to -1 in the style object itself, a lasting change to the caller's
    // data.
    if (usage.DoText && rdStyle->DefUnicodeStyle >= 0) {
        if (rdStyle->DefUnicodeStyle < rdStyle->TextStyles().Count())
            usage.TextUsed.SetItem(rdStyle->DefUnicodeStyle, 1);
        else
            rdStyle->DefUnicodeStyle = -1;
    }
    if (usage.DoText)
        MarkStandardStyles(rdStyle->TextStyles().Count(), [&](int i) { return rdStyle->TextStyles().TextStyleAt(i)->Standard; },
                           usage.TextUsed);
    if (usage.DoPara)
        MarkStandardStyles(rdStyle->ParaStyles().Count(), [&](int i) { return rdStyle->ParaStyles().ParaStyleAt(i)->Standard; },
                           usage.ParaUsed);
    usage.Initialized = true;
}

TRDResolutionInfo PrintedPictureResolution(const TRDNonTextItemInfo& item, int drawWidth,
                                           const TRDResolutionInfo& device)
{
    // With a natural width of 800 device pixels and a draw width of 400, the resolution is scaled
    // by 400/800. A draw width of 0 or less, or one not narrower than the picture, leaves the
    // device's resolution unchanged.
    const int natural = ScaleToDeviceX(item.GetWidthEx(), &device);
    if (drawWidth <= 0 || drawWidth >= natural)
        return device;
    return ScaledResolution(device, drawWidth, natural);
}

// ---- pictures split over printed pages ----
// m: the smallest slice a page may show, s: the spacing above and below, H:
// the picture's height, all picture pixels; offers come in device pixels.

TRDImagePrintPart* TRDMultiImagePrintInfo::AddPart(int sourceTop, int sourceHeight,
                                                   const TRDResolutionInfo& resolution)
{
    auto part = std::make_unique<TRDImagePrintPart>();
    part->SourceTop = sourceTop;
    part->SourceHeight = sourceHeight;
    // Each slice carries the spacing above and below it, and the sum is scaled in one go, so
    // rounding happens once. PartsList owns the part; the returned pointer is only borrowed.
    part->Height = ScaleToDeviceY(2 * Item->GetVertSpacing() + sourceHeight, &resolution);
    return static_cast<TRDImagePrintPart*>(PartsList.Add(std::move(part)));
}

// A picture scaled down to the printed text width is cut in its own pixels
// at the scaled resolution.
bool TRDMultiImagePrintInfo::InitSplit(const TRDResolutionInfo& device)
{
    // A MinHeightOnPage of 0 turns splitting off. Otherwise the list starts with one part that
    // spans the whole picture, which SplitAt then cuts.
    if (!Item || Item->MinHeightOnPage == 0)
        return false;
    AddPart(0, Item->GetImageHeight(nullptr), PrintedPictureResolution(*Item, Width, device));
    return true;
}

bool TRDMultiImagePrintInfo::CanSplitFirst(int height, const TRDResolutionInfo& device, bool, bool, bool)
{
    if (!Item)
        return false;
    const TRDResolutionInfo resolution = PrintedPictureResolution(*Item, Width, device);
    const int h = ScaleToScreenY(height, &resolution);
    if (h <= 0 || !Item->GetBoolValueEx(1, nullptr))
        return false;
    const int m = Item->MinHeightOnPage, s = Item->GetVertSpacing(), pictureHeight = Item->GetImageHeight(nullptr);
    // The page must have room for the spacing and the smallest slice.
    if (m <= 0 || h < 2 * s + m)
        return false;
    // With m 20, s 1 and H 100, an offered height of 60 leaves 40, enough for another page. At 90
    // only 10 would be left, so the answer goes to the last test, which is true only if the
    // picture and its spacing take less than the offer: 102 is not below 90, but it is below 110.
    if (pictureHeight - h >= m)
        return true;
    return pictureHeight + 2 * s < h;
}

bool TRDMultiImagePrintInfo::SplitAt(int height, const TRDResolutionInfo& device, bool, int&,
                                     std::unique_ptr<TRDFootnoteRefList>&, bool)
{
    if (!Item || Item->MinHeightOnPage <= 0)
        return false;
    const TRDResolutionInfo resolution = PrintedPictureResolution(*Item, Width, device);
    // SplitAt works on the last part, so InitSplit must have run and succeeded before.
    if (PartsList.Count() == 0)
        throw ERichDocError("Internal printing error");
    const int m = Item->MinHeightOnPage, s = Item->GetVertSpacing();
    auto* last = static_cast<TRDImagePrintPart*>(PartsList.GetItem(PartsList.Count() - 1));
    if (m >= last->SourceHeight)
        return false;
    const int offered = ScaleToScreenY(height, &resolution) - 2 * s;
    // Neither side of the cut may be smaller than m; otherwise nothing is changed and the caller
    // gets false.
    if (last->SourceHeight - offered < m || offered < m)
        return false;
    const int rest = last->SourceHeight - offered;
    // With a last part of 100, s 1 and an offer of 60 picture pixels, this part keeps 58 and the
    // rest is 42. The rest is worked out beforehand because SourceHeight is overwritten here.
    last->SourceHeight = offered;
    last->Height = ScaleToDeviceY(2 * s + offered, &resolution);
    // The new part starts where the shortened one ends, so the slices cover the picture without
    // gap or overlap. It becomes the last part, the one the next call cuts.
    AddPart(last->SourceTop + offered, rest, resolution);
    return true;
}
