/*
 * Implements the style sheet and its text, paragraph and list collections: lookup by index, search
 * for equal styles, merging of another sheet's styles, default styles, tab stops and hover
 * colours. Merging fills a mapping from source index to target index, then uses it to renumber the
 * references inside the styles it appended. Text styles have to be merged before paragraph styles,
 * because the text mapping renumbers the paragraphs' DefStyleNo. Text and paragraph lookups answer
 * an index out of range with a placeholder, so their callers use the result without a null check.
 * The sheet creates its collections through virtual factory methods and tells registered handlers
 * before it frees them.
 */
#include "styles/RDStyle.h"

#include <algorithm>

#include <QtGui/QPainter>

#include "Cursors.h"
#include "styles/RDStyleTemplates.h"

// A collection copies this in its constructor, so it has to be set before the sheet is created to
// take effect there.
bool CompareStyleNames = false;
bool ClearStandardOnMerge = true;
bool StreamListIds = true;

namespace {
// Picks the target of a source style in mode 0: the same index when equal
// there, else the first equal one; -1 when none. claimed (list styles only)
// marks indexes that a numbered list already took.
template <typename T, typename Equal>
int FindMergeTarget(const std::vector<std::unique_ptr<T>>& items, int index, Equal equal,
                    const std::vector<bool>* claimed)
{
    const int count = static_cast<int>(items.size());
    // Without claimed every index is free, so several source styles may share one target.
    auto free = [&](int i) { return !claimed || !(*claimed)[static_cast<size_t>(i)]; };
    // The same index goes first so that equal sheets keep their numbers even with duplicates: if
    // styles 0 and 2 are equal, source style 2 maps to 2 and not to 0. The source may be longer
    // than this collection, hence the range check.
    if (index < count && free(index) && equal(*items[static_cast<size_t>(index)]))
        return index;
    // The size is read at each call, so the scan also covers styles appended earlier in the same
    // merge.
    for (int i = 0; i < count; ++i)
        if (free(i) && equal(*items[static_cast<size_t>(i)]))
            return i;
    return -1;
}

// Mode 1: the index of the greatest likeness among the candidates, the first
// of equal maxima; -1 when there are none.
template <typename T, typename Likeness, typename Candidate>
int FindClosest(const std::vector<std::unique_ptr<T>>& items, Likeness likeness, Candidate candidate)
{
    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (!candidate(*items[static_cast<size_t>(i)]))
            continue;
        const int score = likeness(*items[static_cast<size_t>(i)]);
        // The test for best < 0 accepts the first candidate whatever its score, even a negative
        // one. Scores -5, 3, 3 give index 1: 3 beats -5, and the second 3 is not greater.
        if (best < 0 || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// The references of a style appended by merging, mapped into this collection.
void FixAppended(TCustomRDInfo& style, const TRDIntegerList& mapping)
{
    if (ClearStandardOnMerge)
        style.Standard = false;
    // Until here the number counts in the source collection. A negative number means no base and
    // stays.
    if (style.BaseStyleNo >= 0)
        style.BaseStyleNo = mapping.GetItem(style.BaseStyleNo);
}

// The placeholder a text or paragraph collection answers for an index out of
// range: a copy of its first style, marked by mark, made once.
template <typename T, typename Mark>
T* InvalidStyle(const TCustomRDInfos<T>& infos, std::unique_ptr<T>& invalid, std::mutex& lock, Mark mark)
{
    // The getters that come here are const but create the placeholder on first use; the lock keeps
    // two threads reading one sheet from both creating it.
    std::lock_guard<std::mutex> guard(lock);
    if (!invalid) {
        invalid = infos.NewItem();
        // With no style to copy, the placeholder keeps the class defaults plus the mark. Once
        // made, it does not follow later changes of style 0.
        if (infos.Count() > 0)
            invalid->Assign(*infos.Items(0));
        mark(*invalid);
    }
    return invalid.get();
}

// The index of a style equal to style but in the properties of ignore: the
// base first, then the others in ascending order; -1 when none.
template <typename T, typename P>
int FindEqualStyleIn(const std::vector<std::unique_ptr<T>>& items, int baseNo, const T& base, const T& style,
                     P ignore)
{
    // Testing the base first lets a style that did not really change keep its number, even if a
    // lower index is equal too.
    if (style.IsEqualExcept(base, ignore))
        return baseNo;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (i != baseNo && style.IsEqualExcept(*items[static_cast<size_t>(i)], ignore))
            return i;
    return -1;
}

// Merges text or paragraph styles: maps every style of source to one of
// items (appending it by add unless there is an equal one; in
// rdMergeClosest mode to closest(style), appending nothing), then fix maps
// the references of the appended styles.
template <typename T, typename Add, typename Closest, typename Fix>
void MergeStyleItems(std::vector<std::unique_ptr<T>>& items, const std::vector<std::unique_ptr<T>>& source, int mode,
                     TRDIntegerList& mapping, Add add, Closest closest, Fix fix)
{
    // Each pass of the loop adds exactly one entry, so from here on mapping.Count() is the index
    // of the current source style.
    mapping.Clear();
    const int firstAppended = static_cast<int>(items.size());
    for (const auto& s : source) {
        int target = -1;
        // In rdMergeAppend mode neither branch runs; target stays -1 and the style is appended.
        if (mode == rdMergeEqual) {
            target = FindMergeTarget(
                items, mapping.Count(), [&](const T& t) { return t.IsSameStyleMapped(*s, mapping); }, nullptr);
        } else if (mode == rdMergeClosest) {
            // The mapping gets -1 if this collection is empty, as there is nothing to be close to.
            mapping.Add(closest(*s));
            continue;
        }
        if (target < 0) {
            // The copy still carries the source's reference numbers; the second loop maps them.
            add()->Assign(*s);
            target = static_cast<int>(items.size()) - 1;
        }
        mapping.Add(target);
    }
    // A second pass is needed because a style may refer to a later source style, whose target is
    // unknown until the first loop ends. It starts at firstAppended because the older styles
    // already hold numbers of this collection, which mapping again would spoil.
    for (int i = firstAppended; i < static_cast<int>(items.size()); ++i) {
        T& style = *items[static_cast<size_t>(i)];
        FixAppended(style, mapping);
        fix(style);
    }
}
}  // namespace

// Text styles.

void TFontInfos::Assign(const TFontInfos& source)
{
    AssignItems(source);
}

TFontInfo* TFontInfos::TextStyleAt(int index) const
{
    // Unlike Items, which raises, a bad index gives the placeholder, so the result is not null.
    if (index < 0 || index >= Count())
        return GetInvalidItem();
    return FItems[static_cast<size_t>(index)].get();
}

TFontInfo* TFontInfos::GetInvalidItem() const
{
    return InvalidStyle(*this, FInvalidItem, FInvalidItemLock, [](TFontInfo& style) {
        style.BackColor = clRed;
        style.Color = clWhite;
    });
}

int TFontInfos::FindEqualStyle(int baseStyleNo, const TFontInfo& style, TRDFontInfoProperties mask) const
{
    // mask names the properties to compare, while IsEqualExcept wants those to ignore, so it is
    // inverted within the set of known properties.
    return FindEqualStyleIn(FItems, baseStyleNo, *TextStyleAt(baseStyleNo), style,
                            RDAllFontInfoProperties & ~mask);
}

int TFontInfos::FindStyleWithCharset(int baseStyleNo, uint8_t charset) const
{
    const TFontInfo* base = TextStyleAt(baseStyleNo);
    if (base->Charset == charset && !base->Unicode)
        return baseStyleNo;
    // These two are left out of the comparison because they are what may differ from the base; the
    // loop tests them on their own.
    const TRDFontInfoProperties ignore = FontProp(rdfiCharset) | FontProp(rdfiUnicode);
    for (int i = 0; i < Count(); ++i) {
        const TFontInfo& s = *FItems[static_cast<size_t>(i)];
        if (s.Charset == charset && !s.Unicode && base->IsEqualExcept(s, ignore))
            return i;
    }
    return -1;
}

// The unnamed last parameter is not used: the references mapped here, BaseStyleNo and NextStyleNo,
// both count in the text styles.
void TFontInfos::MergeStyles(TFontInfos& source, int mode, TRDIntegerList& mapping, const TRDIntegerList*)
{
    // Jump outranks Unicode, and both outrank likeness. For a Unicode jump style, with only a
    // non-Unicode jump and a Unicode non-jump here, the first stage finds nothing and the second
    // takes the jump, however alike the other is.
    auto closest = [this](const TFontInfo& s) {
        auto likeness = [&](const TFontInfo& t) { return s.StyleLikeness(t); };
        // The first stage with any candidate decides.
        const std::function<bool(const TFontInfo&)> stages[] = {
            [&](const TFontInfo& t) { return t.Jump == s.Jump && t.Unicode == s.Unicode; },
            [&](const TFontInfo& t) { return t.Jump == s.Jump; },
            [&](const TFontInfo& t) { return t.Unicode == s.Unicode; },
            [](const TFontInfo&) { return true; }};
        int target = -1;
        // The last stage accepts every style, so -1 remains only for an empty collection.
        for (const auto& stage : stages)
            if ((target = FindClosest(FItems, likeness, stage)) >= 0)
                break;
        return target;
    };
    // Add is passed in because the helper sees just the vector, while Add creates a style of the
    // sheet's class with this collection as owner.
    MergeStyleItems(FItems, source.FItems, mode, mapping, [this] { return Add(); }, closest,
                    [&mapping](TFontInfo& style) {
                        if (style.NextStyleNo >= 0)
                            style.NextStyleNo = mapping.GetItem(style.NextStyleNo);
                    });
}

// Paragraph styles.

void TParaInfos::Assign(const TParaInfos& source)
{
    AssignItems(source);
}

TParaInfo* TParaInfos::ParaStyleAt(int index) const
{
    if (index < 0 || index >= Count())
        return GetInvalidItem();
    return FItems[static_cast<size_t>(index)].get();
}

TParaInfo* TParaInfos::GetInvalidItem() const
{
    return InvalidStyle(*this, FInvalidItem, FInvalidItemLock, [](TParaInfo& style) {
        style.SpaceBefore = style.SpaceAfter = 1;
        style.LeftIndent = style.RightIndent = 1;
        style.Border.Color = clRed;
        style.Border.Style = TRDBorderStyle::rdbSingle;
        style.Border.Width = 2;
        style.Border.BorderOffsets.SetAll(1);
    });
}

int TParaInfos::FindEqualStyle(int baseParaNo, const TParaInfo& style, TRDParaInfoProperties mask) const
{
    // With mask set to ParaProp(rdpiAlignment), the other 35 properties are ignored and alignment
    // alone decides.
    return FindEqualStyleIn(FItems, baseParaNo, *ParaStyleAt(baseParaNo), style, RDAllParaInfoProperties & ~mask);
}

void TParaInfos::MergeStyles(TParaInfos& source, int mode, TRDIntegerList& mapping, const TRDIntegerList* textMapping)
{
    auto closest = [this](const TParaInfo& s) {
        return FindClosest(
            FItems, [&](const TParaInfo& t) { return s.StyleLikeness(t); }, [](const TParaInfo&) { return true; });
    };
    MergeStyleItems(FItems, source.FItems, mode, mapping, [this] { return Add(); }, closest,
                    [&mapping, textMapping](TParaInfo& style) {
                        if (style.NextParaNo >= 0)
                            style.NextParaNo = mapping.GetItem(style.NextParaNo);
                        // DefStyleNo counts in the text styles and needs their mapping. Without
                        // one, the number is kept as it is.
                        if (style.DefStyleNo >= 0 && textMapping)
                            style.DefStyleNo = textMapping->GetItem(style.DefStyleNo);
                    });
}

// List styles.

void TRDListInfos::Assign(const TRDListInfos& source)
{
    // Clear would destroy the styles that are about to be copied.
    if (&source == this)
        return;
    Clear();
    // CopyListIds is the flag of this collection, not of source.
    for (const auto& item : source.FItems)
        Add()->Assign(*item, CopyListIds);
}

void TRDListInfos::RemoveImageList(const TImageList* imageList)
{
    // Levels are matched by the address of the image list, not by its contents. Levels of other
    // lists stay as they are.
    for (const auto& item : FItems)
        for (TRDListLevel& level : item->Levels)
            if (level.ImageList == imageList)
                level.ImageList = nullptr;
}

void TRDListInfos::MergeStyles(TRDListInfos& source, int mode, TRDIntegerList& mapping, const TRDIntegerList*)
{
    mapping.Clear();
    const int firstAppended = Count();
    // One flag per style, indexed like FItems, so it has to grow with each style appended below.
    std::vector<bool> claimed(static_cast<size_t>(Count()), false);
    for (const auto& s : source.FItems) {
        int target = -1;
        if (mode == rdMergeEqual) {
            target = FindMergeTarget(
                FItems, mapping.Count(), [&](TRDListInfo& t) { return t.IsSameStyleMapped(*s, mapping); }, &claimed);
        } else if (mode == rdMergeClosest) {
            mapping.Add(FindClosest(
                FItems, [&](TRDListInfo& t) { return s->ListLikeness(t); }, [](const TRDListInfo&) { return true; }));
            continue;
        }
        if (target < 0) {
            TRDListInfo* added = Add();
            // The first call leaves the list id out and the next sets it, so an appended style
            // carries the source's id whatever CopyListIds says.
            added->Assign(*s, false);
            added->SetListId(s->GetListId());
            target = Count() - 1;
            claimed.push_back(false);
        }
        mapping.Add(target);
        // Keeps two equal numbered lists of the source apart. If source styles 0 and 1 are equal
        // and this collection has one such style, 0 reuses and claims it; 1 then finds nothing
        // free and is appended as 1. Lists without numbering may share a target.
        if (mode == rdMergeEqual && s->HasNumbering())
            claimed[static_cast<size_t>(target)] = true;
    }
    for (int i = firstAppended; i < Count(); ++i)
        FixAppended(*FItems[static_cast<size_t>(i)], mapping);
}

// The sheet.

TRDStyle::TRDStyle()
{
    // Cursors are registered program-wide, so a later sheet leaves one that is already there,
    // perhaps the program's own.
    if (!CursorRegistered(crJump))
        RegisterCursor(crJump, [] { return QCursor(Qt::PointingHandCursor); });
    if (!CursorRegistered(crRDLineSelect))
        RegisterCursor(crRDLineSelect,
                       [] { return CursorFromBitmapResource(QStringLiteral("RD_FLIPARROW_CURSOR"), 20, 1); });
    // The factories call the virtual methods at the time a style is added. While this constructor
    // runs, those calls reach TRDStyle's own versions, so the default styles made below have the
    // base classes; styles added after construction get a descendant's classes.
    FTextStyles = std::make_unique<TFontInfos>(
        this, [this](const TRDInfoOwner* owner) { return GetTextStyleClass(owner); });
    FParaStyles = std::make_unique<TParaInfos>(
        this, [this](const TRDInfoOwner* owner) { return GetParaStyleClass(owner); });
    FListStyles = std::make_unique<TRDListInfos>(
        this, [this](const TRDInfoOwner* owner) { return GetListStyleClass(owner); });
    FStyleTemplates = std::make_unique<TRDStyleTemplateCollection>(this);
    // Both resets fill the collections and so must follow their creation.
    ResetParaStyles();
    ResetTextStyles();
}

int TRDStyle::AddFreeNotification(std::function<void()> handler)
{
    // Numbers start at 1 and are not reused, so removing a handler that is already gone cannot hit
    // another one.
    FFreeNotifications.emplace_back(++FNextFreeNotification, std::move(handler));
    return FNextFreeNotification;
}

void TRDStyle::RemoveFreeNotification(int id)
{
    std::erase_if(FFreeNotifications, [id](const auto& entry) { return entry.first == id; });
}

TRDStyle::~TRDStyle()
{
    // A handler may remove others (its own included) while the list is walked.
    while (!FFreeNotifications.empty()) {
        // The handler is moved out and its entry erased before the call. If it removes itself, its
        // number is no longer found and the running function is not destroyed.
        std::function<void()> handler = std::move(FFreeNotifications.front().second);
        FFreeNotifications.erase(FFreeNotifications.begin());
        if (handler)
            handler();
    }
    // Freed after the handlers have run, so a handler can still read the styles.
    FTextStyles.reset();
    FParaStyles.reset();
    FListStyles.reset();
    FInvalidPicture.reset();
    FStyleTemplates.reset();
}

namespace {
// The stand-in for a picture that cannot be shown, where the program's own
// picture of it is not registered (a program that registers none): a red
// cross on a grey square in a frame, as the program's picture shows.
QImage DrawnInvalidPicture()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws an outline one pixel larger than the given size, so 19 covers pixels 0
    // to 19 of the image.
    p.drawRect(0, 0, 19, 19);
    p.fillRect(4, 4, 12, 12, QColor(0xC0, 0xC0, 0xC0));
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(5, 5, 14, 14);
    p.drawLine(14, 5, 5, 14);
    return image;
}
}  // namespace

TPicture& TRDStyle::InvalidPicture()
{
    if (!FInvalidPicture) {
        // The picture is stored in the field only once complete, so a failure on the way leaves
        // the field empty and the next call starts again.
        auto picture = std::make_unique<TPicture>();
        TBitmapGraphic bitmap;
        try {
            bitmap.Assign(LoadBitmapResource(QStringLiteral("RD_BAD_PICTURE")));
        } catch (const std::exception&) {
            bitmap.Assign(DrawnInvalidPicture());
        }
        picture->SetGraphic(&bitmap);
        FInvalidPicture = std::move(picture);
    }
    return *FInvalidPicture;
}

void TRDStyle::SetInvalidPicture(const TPicture* picture)
{
    // Dropping the picture is enough: the next InvalidPicture call builds the default again.
    if (!picture) {
        FInvalidPicture.reset();
        return;
    }
    // The caller may pass the address of what InvalidPicture returned; there is nothing to copy
    // then.
    if (picture == FInvalidPicture.get())
        return;
    if (!FInvalidPicture)
        FInvalidPicture = std::make_unique<TPicture>();
    FInvalidPicture->Assign(*picture);
}

std::unique_ptr<TFontInfo> TRDStyle::GetTextStyleClass(const TRDInfoOwner* owner) const
{
    return std::make_unique<TFontInfo>(owner);
}

std::unique_ptr<TParaInfo> TRDStyle::GetParaStyleClass(const TRDInfoOwner* owner) const
{
    return std::make_unique<TParaInfo>(owner);
}

std::unique_ptr<TRDListInfo> TRDStyle::GetListStyleClass(const TRDInfoOwner* owner) const
{
    return std::make_unique<TRDListInfo>(owner);
}

// Copies into the existing collection, so references to the collection stay valid. Pointers to its
// former styles do not, unless value is that same collection.
void TRDStyle::SetTextStyles(const TFontInfos& value)
{
    FTextStyles->Assign(value);
}

void TRDStyle::SetParaStyles(const TParaInfos& value)
{
    FParaStyles->Assign(value);
}

void TRDStyle::SetListStyles(const TRDListInfos& value)
{
    FListStyles->Assign(value);
}

void TRDStyle::SetStyleTemplates(const TRDStyleTemplateCollection& value)
{
    FStyleTemplates->Assign(value);
}

void TRDStyle::ResetParaStyles()
{
    // The order of adding fixes the numbers documents use: 0 is the plain style, which the
    // placeholder also copies, and 1 the centred one.
    FParaStyles->Clear();
    FParaStyles->Add()->StyleName = QStringLiteral("Paragraph Style");
    TParaInfo* centered = FParaStyles->Add();
    centered->StyleName = QStringLiteral("Centered");
    centered->Alignment = TRDAlignment::rdaCenter;
}

void TRDStyle::ResetTextStyles()
{
    FTextStyles->Clear();
    struct TDefault {
        const char* Name;
        uint8_t Style;
        TColor Color;
        bool Jump;
    };
    // The position in this table becomes the style number: "Normal text" is 0 and "Jump 1" is 4.
    const TDefault defaults[] = {
        {"Normal text", 0, clWindowText, false}, {"Heading", fsBold, 0xFF0000, false},
        {"Subheading", fsBold, 0x800000, false}, {"Keywords", fsItalic, 0x000080, false},
        {"Jump 1", fsUnderline, 0x008000, true}, {"Jump 2", fsUnderline, 0x008000, true},
    };
    for (const TDefault& d : defaults) {
        TFontInfo* style = FTextStyles->Add();
        style->StyleName = QString::fromLatin1(d.Name);
        style->Style = d.Style;
        style->Color = d.Color;
        style->Jump = d.Jump;
        // Takes the sheet's JumpCursor of this moment; changing it later does not alter these
        // styles.
        if (d.Jump)
            style->JumpCursor = JumpCursor;
    }
}

void TRDStyle::Loaded()
{
    // Cleared first, because templates merely store parent ids while the sheet is loading.
    FLoading = false;
    FStyleTemplates->ResolveParents();
}

int TRDStyle::FindNextTabStop(int paraNo, int x, const TRDResolutionInfo* info, QString& leader, TRDTabAlign& align,
                              TRDBiDiMode biDiMode, int indentPos, int rtlIndentPos) const
{
    const TParaInfo& para = *FParaStyles->ParaStyleAt(paraNo);
    // A direction given by the caller wins; the paragraph's own is used when it is unspecified.
    if (biDiMode == TRDBiDiMode::rdbdUnspecified)
        biDiMode = para.BiDiMode;
    const bool rtl = biDiMode == TRDBiDiMode::rdbdRightToLeft;
    // Tab positions do not include the origin, so it is taken off x here and added to each result.
    const int origin = info ? info->Origin : 0;
    int xx = x - origin;
    int indent = indentPos;
    if (rtl) {
        // Shifts x so that it is measured against rtlIndentPos; the end of the method shifts back.
        // With x 60, indentPos 10 and rtlIndentPos 30, xx is 80; a stop at 100 then gives 100 - 20
        // = 80.
        xx += rtlIndentPos - indentPos;
        indent = rtlIndentPos;
    }
    leader.clear();
    align = TRDTabAlign::rdtaLeft;
    int result = 0;
    bool found = false;
    int lastStop = 0;
    for (int i = 0; i < para.Tabs.Count() && !found; ++i) {
        const TRDTabInfo& tab = *para.Tabs.GetItem(i);
        const int t = ScaleToDeviceX(tab.Position(), info);
        lastStop = t;
        // The indent acts as an extra left stop without a leader. With x 5, indent 20 and a tab at
        // 48, the answer is 20. A tab exactly at the indent is used itself, with its leader and
        // alignment.
        if (xx < indent && indent < t) {
            result = indent + origin;
            found = true;
        } else if (xx < t) {
            result = t + origin;
            leader = tab.Leader;
            align = tab.Align;
            found = true;
        }
    }
    if (!found) {
        // No tab lies beyond x. Past the indent, the default grid takes over; before it, the
        // indent is the next stop.
        if (xx >= indent || (para.Tabs.Count() > 0 && lastStop >= indent)) {
            // At least 1, since w is a divisor and a small width may scale to 0.
            const int w = std::max(1, ScaleToDeviceX(DefTabWidth > 0 ? DefTabWidth : 1, info));
            // Gives the first multiple of w strictly after xx. For w 48, xx 100 gives 48 * (148 /
            // 48) = 144, and xx 96, itself a multiple, also gives 144.
            result = w * ((xx + w) / w) + origin;
        } else {
            result = indent + origin;
        }
    }
    if (rtl)
        result += indentPos - rtlIndentPos;
    return result;
}

TColor TRDStyle::GetStyleHoverColor(int styleNo) const
{
    // A style whose HoverColor is clNone falls back to the sheet's HoverColor.
    return GetHoverColor(FTextStyles->TextStyleAt(styleNo)->HoverColor);
}

bool TRDStyle::StyleHoverSensitive(int styleNo)
{
    const TFontInfo* style = FTextStyles->TextStyleAt(styleNo);
    // Any one visible change under the mouse is enough. A sheet-wide HoverColor therefore makes
    // every style sensitive.
    bool sensitive = GetStyleHoverColor(styleNo) != clNone || style->HoverBackColor != style->BackColor
                     || style->HoverUnderlineColor != clNone || style->HoverEffects != 0;
    // The handler receives the computed answer and has the last word.
    if (OnStyleHoverSensitive)
        OnStyleHoverSensitive(*this, styleNo, sensitive);
    return sensitive;
}
