// The string grid: a text and an object reference per cell. Texts filled row
// after row sit in one buffer per column, so that a grid of many rows costs
// little more than its characters; the rest is kept in sparse lists, so that
// a large grid with few filled cells costs little.

#include "GridsEx.h"

#include "OffWindowThread.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace {

const char* const SCannotInsertDelete = "Cannot insert or delete rows from grid";

// The shift must match the section size, since an index is split into section and slot by shift
// and mask: with sections of 16, index 300 lies in section 300 >> 4 = 18 at slot 300 & 15 = 12.
int ShiftOf(TSparsePointerArray::TSectionSize size)
{
    return size == TSparsePointerArray::ss256 ? 8 : 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSparsePointerArray
// ---------------------------------------------------------------------------

TSparsePointerArray::TSparsePointerArray(TSectionSize size) : FSectionSize(size), FShift(ShiftOf(size)) {}

// Frees the sections only. The array does not own the items its slots point to, so the owner
// deletes them beforehand.
TSparsePointerArray::~TSparsePointerArray()
{
    Clear();
}

void TSparsePointerArray::Clear()
{
    for (void** section : FDirectory)
        delete[] section;
    // Swapping with an empty vector gives the directory's memory back, which a plain clear() would
    // keep as capacity.
    std::vector<void**>().swap(FDirectory);
    FHighBound = -1;
    FCacheIndex = -1;
    FCacheItem = nullptr;
}

// Remembers the last lookup, misses included, so asking for the same index again skips the
// directory. A negative index or one past the directory gives null. Because even a read writes
// this cache, reads from two threads must not overlap.
void* TSparsePointerArray::Get(int index) const
{
    if (index == FCacheIndex && index >= 0)
        return FCacheItem;
    void* item = nullptr;
    if (index >= 0) {
        const std::size_t sectionIndex = static_cast<std::size_t>(index) >> FShift;
        if (sectionIndex < FDirectory.size()) {
            void** section = FDirectory[sectionIndex];
            if (section)
                item = section[index & (FSectionSize - 1)];
        }
    }
    FCacheIndex = index;
    FCacheItem = item;
    return item;
}

// The index must not be negative; TSparseList checks that before it calls. Storing null in a
// section that does not exist returns at once, so clearing empty places allocates nothing.
void TSparsePointerArray::Put(int index, void* item)
{
    const std::size_t sectionIndex = static_cast<std::size_t>(index) >> FShift;
    void** section = sectionIndex < FDirectory.size() ? FDirectory[sectionIndex] : nullptr;
    if (!item && !section)
        return;  // nothing there to clear
    // The cache may hold this very index, as an item or as a miss, so it is dropped before
    // anything changes.
    FCacheIndex = -1;
    if (!section) {
        if (sectionIndex >= FDirectory.size()) {
            // Grown by an eighth beyond what is needed: a sequential fill
            // copies the directory rarely, a sparse one wastes little.
            std::vector<void**> grown;
            // For section index 79, 80 entries are needed and 90 reserved. The assign and resize
            // below then stay within that capacity.
            grown.reserve(sectionIndex + 1 + (sectionIndex + 1) / 8);
            grown.assign(FDirectory.begin(), FDirectory.end());
            grown.resize(sectionIndex + 1, nullptr);
            FDirectory.swap(grown);
        }
        // The trailing parentheses set all slots to null, which is how an empty place is
        // recognised throughout.
        section = new void*[static_cast<std::size_t>(FSectionSize)]();
        FDirectory[sectionIndex] = section;
    }
    void*& slot = section[index & (FSectionSize - 1)];
    if (!item && !slot)
        return;
    slot = item;
    if (item) {
        FHighBound = std::max(FHighBound, index);
    } else if (index == FHighBound) {
        // Only clearing the topmost item can lower the bound, so the scan is limited to this case.
        // The section itself stays allocated even when its last item goes.
        ScanHighBound();
    }
}

// Searches downwards and stops at the first item found. With sections of 16 and items at 3 and 40,
// clearing 40 leaves section 2 empty, section 1 was never made, and slot 3 of section 0 gives a
// bound of 3. With no item left the bound is -1.
void TSparsePointerArray::ScanHighBound()
{
    FHighBound = -1;
    for (std::size_t s = FDirectory.size(); s-- > 0;) {
        void** section = FDirectory[s];
        if (!section)
            continue;
        for (int slot = FSectionSize - 1; slot >= 0; --slot)
            if (section[slot]) {
                FHighBound = static_cast<int>((s << FShift) + static_cast<std::size_t>(slot));
                return;
            }
    }
}

// Visits the filled slots in ascending index order and stops at the first callback result other
// than 0, which it returns. Callbacks that are to see every item therefore return 0.
int TSparsePointerArray::ForAll(const std::function<int(int index, void* item)>& fn) const
{
    for (std::size_t s = 0; s < FDirectory.size(); ++s) {
        void** section = FDirectory[s];
        if (!section)
            continue;
        for (int slot = 0; slot < FSectionSize; ++slot)
            if (section[slot]) {
                const int result = fn(static_cast<int>((s << FShift) + static_cast<std::size_t>(slot)), section[slot]);
                if (result != 0)
                    return result;
            }
    }
    return 0;
}

std::size_t TSparsePointerArray::AllocatedBytes() const
{
    // Capacity is counted rather than size, because Put reserves more directory entries than it
    // uses.
    std::size_t bytes = FDirectory.capacity() * sizeof(void**);
    for (void** section : FDirectory)
        if (section)
            bytes += static_cast<std::size_t>(FSectionSize) * sizeof(void*);
    return bytes;
}

// ---------------------------------------------------------------------------
// TSparseList
// ---------------------------------------------------------------------------

TSparseList::TSparseList(TSparsePointerArray::TSectionSize size) : FList(size) {}

void* TSparseList::Get(int index) const
{
    if (index < 0)
        throw EListError(index);
    return FList.Get(index);
}

// The count follows the highest filled place, so storing null can shorten the list: with items at
// 0 and 5 the count is 6, and clearing 5 brings it to 1.
void TSparseList::Put(int index, void* item)
{
    if (index < 0)
        throw EListError(index);
    FList.Put(index, item);
    FCount = FList.HighBound() + 1;
}

// Shifts from the top down so that no item is overwritten before it is copied. An index past the
// end shifts nothing and leaves a gap: inserting at 7 into a list of 3 gives a count of 8.
// Inserting null counts as well, unlike storing null with Put.
void TSparseList::Insert(int index, void* item)
{
    if (index < 0)
        throw EListError(index);
    for (int i = FCount; i > index; --i)
        FList.Put(i, FList.Get(i - 1));
    FList.Put(index, item);
    FCount = std::max(FCount, index) + 1;
}

// Closes the gap without freeing the item; the caller deletes it first or, as Move does, keeps the
// pointer. An index outside the list is ignored.
void TSparseList::Delete(int index)
{
    if (index < 0 || index >= FCount)
        return;
    for (int i = index; i < FCount - 1; ++i)
        FList.Put(i, FList.Get(i + 1));
    FList.Put(FCount - 1, nullptr);
    --FCount;
}

void TSparseList::Exchange(int index1, int index2)
{
    void* a = Get(index1);
    void* b = Get(index2);
    Put(index1, b);
    Put(index2, a);
}

// The new index is the place after removal: moving 0 to 2 in A B C D gives B C A D. A current
// index past the end moves an empty place: with items at 0 and 1, moving 5 to 0 deletes nothing,
// inserts null and leaves the items at 1 and 2.
void TSparseList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    void* item = Get(curIndex);
    Delete(curIndex);
    Insert(newIndex, item);
}

void TSparseList::Clear()
{
    FList.Clear();
    FCount = 0;
}

// ---------------------------------------------------------------------------
// TStringSparseList
// ---------------------------------------------------------------------------

TStringSparseList::TStringSparseList(TSparsePointerArray::TSectionSize size) : FList(size) {}

// The list owns its records but not the objects they refer to. The slots keep their stale pointers
// after this walk, which is harmless only because the list itself is destroyed next and never
// reads them.
TStringSparseList::~TStringSparseList()
{
    FList.ForAll([](int, void* item) {
        delete static_cast<TStrItem*>(item);
        return 0;
    });
}

void TStringSparseList::Changed()
{
    if (OnChange)
        OnChange();
}

QString TStringSparseList::Get(int index) const
{
    const auto* item = static_cast<const TStrItem*>(FList.Get(index));
    return item ? item->Text : QString();
}

void* TStringSparseList::GetObject(int index) const
{
    const auto* item = static_cast<const TStrItem*>(FList.Get(index));
    return item ? item->Object : nullptr;
}

// A record exists only while it has something to hold: an empty text without an object clears the
// slot, while an empty text with an object keeps a record for the object. The old record is
// deleted last, after the slot has been replaced and the new text copied.
void TStringSparseList::Put(int index, const QString& text)
{
    auto* old = static_cast<TStrItem*>(FList.Get(index));
    void* object = old ? old->Object : nullptr;
    if (text.isEmpty() && !object)
        FList.Put(index, nullptr);
    else
        FList.Put(index, new TStrItem{text, object});
    delete old;
    Changed();
}

// Setting null on an existing record leaves the record in place, even if its text is empty. A
// following Put with an empty text is what removes it.
void TStringSparseList::PutObject(int index, void* object)
{
    auto* item = static_cast<TStrItem*>(FList.Get(index));
    if (item)
        item->Object = object;
    else if (object)
        FList.Put(index, new TStrItem{QString(), object});
    Changed();
}

void TStringSparseList::Insert(int index, const QString& text)
{
    // The pointer owns the record until the list has taken it, so an exception from the list, for
    // instance for a negative index, frees it. Unlike Put, this makes a record for an empty text
    // too.
    auto item = std::make_unique<TStrItem>(TStrItem{text, nullptr});
    FList.Insert(index, item.get());
    item.release();
    Changed();
}

void TStringSparseList::Delete(int index)
{
    if (index < 0 || index >= FList.Count())
        return;
    // The record must go before the list closes the gap, since afterwards the index belongs to the
    // next one.
    delete static_cast<TStrItem*>(FList.Get(index));
    FList.Delete(index);
    Changed();
}

void TStringSparseList::Exchange(int index1, int index2)
{
    FList.Exchange(index1, index2);
}

// Moves record pointers, so no text is copied. Neither this nor Exchange calls OnChange.
void TStringSparseList::Move(int curIndex, int newIndex)
{
    FList.Move(curIndex, newIndex);
}

void TStringSparseList::Clear()
{
    FList.ForAll([](int, void* item) {
        delete static_cast<TStrItem*>(item);
        return 0;
    });
    // The slots still point to deleted records here. They are emptied before Changed, so that a
    // handler that reads the list finds it empty.
    FList.Clear();
    Changed();
}

std::size_t TStringSparseList::AllocatedBytes() const
{
    std::size_t bytes = sizeof(*this) + FList.AllocatedBytes();
    FList.ForAll([&bytes](int, void* item) {
        const auto* record = static_cast<const TStrItem*>(item);
        bytes += sizeof(TStrItem) + static_cast<std::size_t>(record->Text.capacity()) * sizeof(QChar);
        return 0;
    });
    return bytes;
}

// ---------------------------------------------------------------------------
// TTextColumn
// ---------------------------------------------------------------------------

namespace {

// Characters of a block: 64 KiB, short of the allocator's threshold for
// mapping memory of its own.
constexpr std::size_t TextBlockChars = 32 * 1024 - 16;

}  // namespace

// The index must be below Count(). The result is a copy of its own, so it outlives a later Put or
// Pack that reuses the buffer. The length is tested before the block is looked up, because an
// empty span may name a block that does not exist.
QString TTextColumn::Get(int index) const
{
    const TSpan& span = FSpans[static_cast<std::size_t>(index)];
    if (span.Length == 0)
        return QString();
    return QString(reinterpret_cast<const QChar*>(FBlocks[span.Block].Text.get() + span.Start),
                   static_cast<qsizetype>(span.Length));
}

// Reserves room at the end of the last block and points the span at it; the caller fills the
// characters and sets the length. A text is never split: with 32750 of 32752 characters used, one
// of 5 starts a new block and the last 2 stay free. A text longer than a block gets a block of
// exactly its size. Growing the vector of blocks does not move the characters.
char16_t* TTextColumn::Append(TSpan& span, std::size_t length)
{
    if (FBlocks.empty() || FBlocks.back().Used + length > FBlocks.back().Size) {
        if (FBlocks.size() >= std::numeric_limits<std::uint32_t>::max())
            throw EInvalidGridOperation("Too much text in one grid column");
        TBlock block;
        block.Size = std::max(TextBlockChars, length);
        block.Text = std::make_unique_for_overwrite<char16_t[]>(block.Size);
        FBlocks.push_back(std::move(block));
    }
    TBlock& block = FBlocks.back();
    span.Block = static_cast<std::uint32_t>(FBlocks.size() - 1);
    span.Start = static_cast<std::uint32_t>(block.Used);
    block.Used += length;
    return block.Text.get() + span.Start;
}

// The index may be at most Count(), where it adds a row. A text no longer than the present one
// overwrites it in place, a longer one goes to the end. Writing "ab" over "abcd" makes 2
// characters unused; writing "abc" after that appends 3 and gives up the other 2, so 3 are held
// and 4 unused.
void TTextColumn::Put(int index, QStringView text)
{
    const auto length = static_cast<std::size_t>(text.size());
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw EInvalidGridOperation("Too much text in one grid cell");
    if (index == Count())
        FSpans.emplace_back();
    TSpan& span = FSpans[static_cast<std::size_t>(index)];
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    if (length <= span.Length) {
        if (length > 0)
            std::copy(chars, chars + length, FBlocks[span.Block].Text.get() + span.Start);
        FUnused += span.Length - length;
    } else {
        FUnused += span.Length;
        std::copy(chars, chars + length, Append(span, length));
    }
    // Both branches above need the old length, so it is replaced only here; the exchange stores
    // the new length and hands back the old one for the subtraction.
    FHeld += length;
    FHeld -= std::exchange(span.Length, static_cast<std::uint32_t>(length));
    // Packing copies the held characters, so it waits until more than that many have been given
    // up, which keeps its cost in proportion to the writing done. With 4500 unused it runs at 4000
    // held but not at 5000. The fixed minimum spares small columns from repeated packing.
    if (FUnused > 4096 && FUnused > FHeld)
        Pack();
}

void TTextColumn::Pack()
{
    // The old blocks stay alive in this local until every text has been copied, while Append,
    // finding no blocks, starts afresh.
    std::vector<TBlock> old;
    old.swap(FBlocks);
    for (TSpan& span : FSpans) {
        if (span.Length == 0) {
            // The reset drops a block number that referred to the old blocks.
            span = TSpan{};
            continue;
        }
        // Taken before Append, which overwrites the span's block and start.
        const char16_t* from = old[span.Block].Text.get() + span.Start;
        std::copy(from, from + span.Length, Append(span, span.Length));
    }
    FUnused = 0;
}

// Turns the spans only; the characters stay where they are. Both indices must be below Count().
// Moving 3 to 1 in A B C D gives A D B C.
void TTextColumn::Move(int curIndex, int newIndex)
{
    const auto at = [this](int index) { return FSpans.begin() + index; };
    if (curIndex < newIndex)
        std::rotate(at(curIndex), at(curIndex) + 1, at(newIndex) + 1);
    else if (newIndex < curIndex)
        std::rotate(at(newIndex), at(curIndex), at(curIndex) + 1);
}

void TTextColumn::Clear()
{
    std::vector<TBlock>().swap(FBlocks);
    std::deque<TSpan>().swap(FSpans);
    FHeld = 0;
    FUnused = 0;
}

std::size_t TTextColumn::AllocatedBytes() const
{
    // The spans' pieces, 512 bytes each, and the map of them.
    constexpr std::size_t piece = std::max<std::size_t>(512 / sizeof(TSpan), 1);
    // An estimate, since the standard leaves a deque's layout open: the spans are rounded up to
    // whole pieces and one more is added, so an empty column counts one too.
    const std::size_t pieces = (FSpans.size() + piece - 1) / piece + 1;
    std::size_t bytes = FBlocks.capacity() * sizeof(TBlock) + pieces * (piece * sizeof(TSpan) + sizeof(void*));
    for (const TBlock& block : FBlocks)
        bytes += block.Size * sizeof(char16_t);
    return bytes;
}

// ---------------------------------------------------------------------------
// TStringGridStrings
// ---------------------------------------------------------------------------

int TStringGridStrings::Count() const
{
    // The sign of FIndex tells rows from columns, and the offset of one keeps index 0
    // distinguishable: row 0 is 1, column 0 is -1, column 3 is -4. A row has as many entries as
    // the grid has columns, and the reverse. At 0 the view belongs to neither and reads as empty.
    if (FIndex > 0)
        return FGrid->ColCount();
    if (FIndex < 0)
        return FGrid->RowCount();
    return 0;
}

QString TStringGridStrings::Get(int index) const
{
    if (FIndex > 0)
        return FGrid->GetCells(index, FIndex - 1);
    if (FIndex < 0)
        return FGrid->GetCells(-FIndex - 1, index);
    return QString();
}

void TStringGridStrings::Put(int index, const QString& text)
{
    if (FIndex > 0)
        FGrid->SetCells(index, FIndex - 1, text);
    else if (FIndex < 0)
        FGrid->SetCells(-FIndex - 1, index, text);
}

void* TStringGridStrings::GetObject(int index) const
{
    if (FIndex > 0)
        return FGrid->GetObjects(index, FIndex - 1);
    if (FIndex < 0)
        return FGrid->GetObjects(-FIndex - 1, index);
    return nullptr;
}

void TStringGridStrings::PutObject(int index, void* object)
{
    if (FIndex > 0)
        FGrid->SetObjects(index, FIndex - 1, object);
    else if (FIndex < 0)
        FGrid->SetObjects(-FIndex - 1, index, object);
}

// Fills the first empty entry instead of growing the list, and returns -1 when none is empty. An
// empty text is stored as one space; otherwise the entry would still look free and the next Add
// would overwrite it.
int TStringGridStrings::Add(const QString& text)
{
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (Get(i).isEmpty()) {
            Put(i, text.isEmpty() ? QStringLiteral(" ") : text);
            return i;
        }
    return -1;
}

void TStringGridStrings::Clear()
{
    if (FIndex > 0) {
        // Every record of the row keeps existing, emptied.
        const int r = FIndex - 1;
        bool held = false;
        for (int c = 0; c < static_cast<int>(FGrid->FColumns.size()); ++c)
            if (FGrid->InColumnStore(c, r)) {
                FGrid->FColumns[static_cast<std::size_t>(c)].Put(r, QStringView());
                held = true;
            }
        auto* row = static_cast<TStringSparseList*>(FGrid->FData->Get(r));
        if (row) {
            for (int i = 0; i < row->Count(); ++i)
                if (row->HasRecord(i)) {
                    // The object goes first, since Put keeps a record as long as it has an object.
                    row->PutObject(i, nullptr);
                    row->Put(i, QString());
                }
            held = true;
        }
        if (held)
            FGrid->InvalidateRow(r);
    } else if (FIndex < 0) {
        for (int i = Count() - 1; i >= 0; --i) {
            PutObject(i, nullptr);
            Put(i, QString());
        }
    }
}

void TStringGridStrings::Insert(int, const QString&)
{
    throw EInvalidGridOperation(SCannotInsertDelete);
}

void TStringGridStrings::Delete(int)
{
    throw EInvalidGridOperation(SCannotInsertDelete);
}

// Copies as many entries as both sides have; further entries here keep their contents. The update
// bracket gathers the changes into one repaint and is closed on an exception too, or the grid
// would go on collecting changes without painting them.
void TStringGridStrings::Assign(const TStringGridStrings& source)
{
    BeginUpdate();
    try {
        const int last = std::min(source.Count(), Count());
        for (int i = 0; i < last; ++i) {
            Put(i, source.Get(i));
            PutObject(i, source.GetObject(i));
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringGridStrings::Assign(const QStringList& source)
{
    BeginUpdate();
    try {
        const int last = std::min(static_cast<int>(source.size()), Count());
        for (int i = 0; i < last; ++i) {
            Put(i, source.at(i));
            // A string list brings no objects, so those of the overwritten entries are cleared.
            PutObject(i, nullptr);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Calls may nest: only the outermost pair switches the grid's update state. An EndUpdate without a
// matching BeginUpdate does nothing.
void TStringGridStrings::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FGrid->SetUpdateState(true);
}

void TStringGridStrings::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FGrid->SetUpdateState(false);
}

QStringList TStringGridStrings::ToStringList() const
{
    QStringList list;
    const int count = Count();
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(Get(i));
    return list;
}

// ---------------------------------------------------------------------------
// TStringGrid
// ---------------------------------------------------------------------------

namespace {

// A count equal to the limit still takes small sections: with a limit of 256, 256 rows get
// sections of 16 and 257 get sections of 256.
TSparsePointerArray::TSectionSize SectionFor(int count, int limit)
{
    return count > limit ? TSparsePointerArray::ss256 : TSparsePointerArray::ss16;
}

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : TDrawGrid(parent)
{
    FCols = std::make_unique<TSparseList>(SectionFor(FColCount, 512));
    FRows = std::make_unique<TSparseList>(SectionFor(FRowCount, 256));
    FData = std::make_unique<TSparseList>(SectionFor(FRowCount, 256));
}

namespace {

// A grid's cells given up: its columns' stores and the texts kept sparsely.
struct TGridCells {
    std::vector<TTextColumn> Columns;
    std::unique_ptr<TSparseList> Data;

    TGridCells(std::vector<TTextColumn>&& columns, std::unique_ptr<TSparseList>&& data)
        : Columns(std::move(columns)), Data(std::move(data))
    {
    }
    // Declaring the destructor suppresses the implicit move, and the unique pointer rules out a
    // copy, so the move is asked for here. It leaves the source with a null Data, which is why the
    // destructor tests for it.
    TGridCells(TGridCells&&) = default;
    ~TGridCells()
    {
        if (Data)
            Data->ForAll([](int, void* item) {
                delete static_cast<TStringSparseList*>(item);
                return 0;
            });
    }
};

}  // namespace

TStringGrid::~TStringGrid()
{
    // FData is null from here on, so nothing later in the destruction may read cells. Below the
    // threshold this local frees them when the destructor ends; otherwise they are moved on and it
    // has nothing left to free.
    TGridCells cells(std::move(FColumns), std::move(FData));
    // A grid of a long lesson or of years of records frees its cells in a
    // tenth of a second and more.
    if (FRowCount >= LongListPieces)
        FreeOffWindowThread(std::move(cells));
    for (TSparseList* views : {FRows.get(), FCols.get()})
        views->ForAll([](int, void* item) {
            delete static_cast<TStringGridStrings*>(item);
            return 0;
        });
}

void TStringGrid::SizeChanged()
{
    // Lists that hold nothing yet take the section size of the grid's new
    // size, so that a grid made small and then given many rows still keeps
    // few, large sections.
    if (FData->Count() == 0 && FRows->Count() == 0) {
        // Replacing a list is possible only while it is empty, because the pointers it holds would
        // be lost with it.
        const auto size = SectionFor(FRowCount, 256);
        FData = std::make_unique<TSparseList>(size);
        FRows = std::make_unique<TSparseList>(size);
    }
    if (FCols->Count() == 0)
        FCols = std::make_unique<TSparseList>(SectionFor(FColCount, 512));
}

TStringSparseList* TStringGrid::EnsureDataRow(int row)
{
    auto* list = static_cast<TStringSparseList*>(FData->Get(row));
    if (!list) {
        auto made = std::make_unique<TStringSparseList>(SectionFor(FColCount, 512));
        FData->Put(row, made.get());
        list = made.release();
    }
    return list;
}

// A view is made at the first request and then kept, so repeated calls give the same object and a
// reference from Cols or Rows can be held until the grid's destructor deletes it.
TStringGridStrings* TStringGrid::EnsureColRow(int index, bool isCol)
{
    TSparseList& views = isCol ? *FCols : *FRows;
    auto* view = static_cast<TStringGridStrings*>(views.Get(index));
    if (!view) {
        auto made = std::make_unique<TStringGridStrings>(this, isCol ? -(index + 1) : index + 1);
        views.Put(index, made.get());
        view = made.release();
    }
    return view;
}

TStringGridStrings& TStringGrid::Cols(int index)
{
    return *EnsureColRow(index, true);
}

TStringGridStrings& TStringGrid::Rows(int index)
{
    return *EnsureColRow(index, false);
}

// A cell's text is in its column's store if that reaches the row, even when it is empty there, and
// in the row's sparse list otherwise. Objects are in the sparse lists in either case.
QString TStringGrid::GetCells(int col, int row) const
{
    if (InColumnStore(col, row))
        return FColumns[static_cast<std::size_t>(col)].Get(row);
    const auto* list = static_cast<const TStringSparseList*>(FData->Get(row));
    return list ? list->Get(col) : QString();
}

void* TStringGrid::GetObjects(int col, int row) const
{
    const auto* list = static_cast<const TStringSparseList*>(FData->Get(row));
    return list ? list->GetObject(col) : nullptr;
}

void TStringGrid::SetCells(int col, int row, const QString& value)
{
    SetCells(col, row, QStringView(value));
}

void TStringGrid::SetCells(int col, int row, QStringView value)
{
    // A store covers rows from 0 without gaps and grows here by one row at its end. Filling rows
    // 0, 1, 2 uses the store; row 10 written next goes to the sparse list, and is taken over once
    // the store has grown to 10 rows and row 10 is written again.
    if (col >= 0 && row >= 0 && (col < static_cast<int>(FColumns.size()) || col < FColCount)) {
        if (col >= static_cast<int>(FColumns.size()))
            FColumns.resize(static_cast<std::size_t>(col) + 1);
        TTextColumn& column = FColumns[static_cast<std::size_t>(col)];
        if (row <= column.Count()) {
            if (row == column.Count()) {
                // The store takes the cell over from the sparse lists.
                auto* list = static_cast<TStringSparseList*>(FData->Get(row));
                if (list && list->HasRecord(col) && !list->Get(col).isEmpty())
                    list->Put(col, QString());
            }
            column.Put(row, value);
            Update(col, row);
            return;
        }
    }
    EnsureDataRow(row)->Put(col, value.toString());
    Update(col, row);
}

// Extends the store through the given row, adding empty spans for rows without text. What the
// cells show does not change, so nothing is repainted.
void TStringGrid::ExtendColumnStore(int col, int row)
{
    if (col >= static_cast<int>(FColumns.size()))
        FColumns.resize(static_cast<std::size_t>(col) + 1);
    TTextColumn& column = FColumns[static_cast<std::size_t>(col)];
    for (int r = column.Count(); r <= row; ++r) {
        // A text kept sparsely moves into the store; the record keeps its
        // object, or goes.
        auto* list = static_cast<TStringSparseList*>(FData->Get(r));
        QString text;
        if (list && list->HasRecord(col)) {
            text = list->Get(col);
            if (!text.isEmpty())
                list->Put(col, QString());
        }
        column.Put(r, text);
    }
}

void TStringGrid::SetObjects(int col, int row, void* value)
{
    EnsureDataRow(row)->PutObject(col, value);
    Update(col, row);
}

void TStringGrid::Update(int col, int row)
{
    if (FUpdating) {
        // Only the bounding rectangle is kept: changes at column 1, row 5 and column 3, row 2 give
        // columns 1 to 3 and rows 2 to 5, including cells that did not change.
        TGridRect& cells = FUpdatedCells;
        cells = cells.Empty() ? TGridRect{col, row, col, row}
                              : TGridRect{std::min(cells.Left, col), std::min(cells.Top, row),
                                          std::max(cells.Right, col), std::max(cells.Bottom, row)};
    } else
        InvalidateCell(col, row);
    // While SetEditText is storing, the text came from the editor itself, so the editor is left
    // alone.
    if (col == Col() && row == Row() && FEditUpdate == 0)
        InvalidateEditor();
}

void TStringGrid::SetUpdateState(bool updating)
{
    FUpdating = updating;
    if (!updating) {
        // Rows written below the view (a long list filled a block at a time)
        // paint nothing; what brings them into view paints them then.
        InvalidateRect(std::exchange(FUpdatedCells, TGridRect::None()));
    }
}

QString TStringGrid::GetEditText(int col, int row)
{
    QString value = GetCells(col, row);
    if (OnGetEditText)
        OnGetEditText(col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const QString& value)
{
    // Marks the change as coming from the editor for Update. It is counted back on an exception
    // too, or later changes to the current cell would no longer reach the editor.
    ++FEditUpdate;
    try {
        if (value != GetCells(col, row))
            SetCells(col, row, value);
    } catch (...) {
        --FEditUpdate;
        throw;
    }
    --FEditUpdate;
    TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::PaintCell(TCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (FDefaultDrawing) {
        const QString text = GetCells(col, row);
        QPainter& painter = canvas.Painter();
        QRect where = rect;
        const bool rtl = UseRightToLeftAlignment();
        if (rtl) {
            painter.save();
            // Paint mirrors the painter, which would mirror the letters as well. The text is
            // therefore drawn unmirrored in a converted rectangle: in a client width of 400, a
            // cell at left 10 with width 50 lands from 340 to 390.
            painter.resetTransform();
            where = Rect(ClientWidth() - rect.left() - rect.width(), rect.top(), ClientWidth() - rect.left(),
                         rect.top() + rect.height());
        }
        canvas.FillRect(where);
        if (!text.isEmpty()) {
            painter.setFont(canvas.Font.ToQFont());
            painter.setPen(ToQColor(canvas.Font.Color));
            const QRect textRect = rtl ? where.adjusted(0, 2, -2, 0) : where.adjusted(2, 2, 0, 0);
            painter.drawText(textRect, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine,
                             text);
        }
        // Brings the mirrored transform back before the inherited call, which is given the
        // unconverted rectangle.
        if (rtl)
            painter.restore();
    }
    TDrawGrid::PaintCell(canvas, col, row, rect, state);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    if (fromIndex != toIndex && fromIndex >= 0 && toIndex >= 0) {
        const auto last = static_cast<std::size_t>(std::max(fromIndex, toIndex));
        // If neither column has a store, there is none to move. If only one does, the vector is
        // first extended to cover both, as the rotation needs valid positions for each. The
        // columns between shift by one, and only buffers change hands.
        if (last < FColumns.size() || static_cast<std::size_t>(std::min(fromIndex, toIndex)) < FColumns.size()) {
            if (last >= FColumns.size())
                FColumns.resize(last + 1);
            const auto at = [this](int index) { return FColumns.begin() + index; };
            if (fromIndex < toIndex)
                std::rotate(at(fromIndex), at(fromIndex) + 1, at(toIndex) + 1);
            else
                std::rotate(at(toIndex), at(fromIndex), at(fromIndex) + 1);
        }
    }
    // Sparse texts and objects are kept by row, so the column has to be moved within every row's
    // list.
    FData->ForAll([=](int, void* item) {
        static_cast<TStringSparseList*>(item)->Move(fromIndex, toIndex);
        return 0;
    });
    InvalidateGrid();
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex)
{
    if (fromIndex != toIndex && fromIndex >= 0 && toIndex >= 0) {
        // A store that reaches into the moved rows covers all of them first.
        const int first = std::min(fromIndex, toIndex);
        const int last = std::max(fromIndex, toIndex);
        for (int c = 0; c < static_cast<int>(FColumns.size()); ++c) {
            TTextColumn& column = FColumns[static_cast<std::size_t>(c)];
            // A store that ends before the moved range keeps its rows as they are, and FData->Move
            // below handles the rest. With 5 rows stored, moving row 8 to 2 extends the store to 9
            // rows first, since the text of row 8 is still sparse.
            if (column.Count() <= first)
                continue;
            ExtendColumnStore(c, last);
            column.Move(fromIndex, toIndex);
        }
    }
    // Must follow the loop, which looks up sparse texts by their old row numbers. It carries the
    // objects and the texts outside the stores.
    FData->Move(fromIndex, toIndex);
    InvalidateGrid();
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

std::size_t TStringGrid::StorageBytes() const
{
    // A column's own count leaves out the column object, so that is added here by capacity; the
    // row lists below include their own size. The objects cells refer to are not counted.
    std::size_t bytes = FData->AllocatedBytes() + FRows->AllocatedBytes() + FCols->AllocatedBytes() +
                        FColumns.capacity() * sizeof(TTextColumn);
    for (const TTextColumn& column : FColumns)
        bytes += column.AllocatedBytes();
    FData->ForAll([&bytes](int, void* item) {
        bytes += static_cast<const TStringSparseList*>(item)->AllocatedBytes();
        return 0;
    });
    for (const TSparseList* views : {FRows.get(), FCols.get()})
        views->ForAll([&bytes](int, void*) {
            bytes += sizeof(TStringGridStrings);
            return 0;
        });
    return bytes;
}
