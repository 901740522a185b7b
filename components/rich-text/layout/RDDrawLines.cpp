/*
 * Keeps the pieces of a document in a vector of owning pointers and lets a range be laid out again
 * without shifting the tail for each piece. BeginReplace empties a range and records it as the
 * gap, InsertDrawItem fills the gap from its front, TakeDrawItem can widen it again, and
 * EndReplace erases what is left.
 */
#include "layout/RDDrawLines.h"

#include "document/CRDData.h"
#include "core/RDUnicode.h"

#include "OffWindowThread.h"

#include <algorithm>
#include <utility>

void TRDDrawLines::InsertDrawItem(int index, std::unique_ptr<TRDDrawLineInfo> drawItem)
{
    if (GapCount == 0) {
        FItems.insert(FItems.begin() + index, std::move(drawItem));
        return;
    }
    // With slots 3..5 as the gap, an insert at 3 leaves GapStart 4 and GapCount 2 and moves
    // nothing; index has to equal GapStart.
    FItems[size_t(index)] = std::move(drawItem);
    ++GapStart;
    --GapCount;
}

std::unique_ptr<TRDDrawLineInfo> TRDDrawLines::TakeDrawItem(int index)
{
    std::unique_ptr<TRDDrawLineInfo> taken = std::move(FItems[size_t(index)]);
    if (GapCount == 0) {
        FItems.erase(FItems.begin() + index);
        return taken;
    }
    --GapStart;
    ++GapCount;
    return taken;
}

void TRDDrawLines::BeginReplace(int first, int last)
{
    for (int i = first; i <= last; ++i)
        FItems[size_t(i)].reset();
    GapStart = first;
    GapCount = last - first + 1;
}

void TRDDrawLines::EndReplace()
{
    if (GapCount == 0)
        return;
    RemoveSlots(GapStart, GapStart + GapCount - 1);
    GapCount = 0;
}

void TRDDrawLines::RemoveSlots(int first, int last)
{
    FItems.erase(FItems.begin() + first, FItems.begin() + last + 1);
}

void TRDDrawLines::DropLast(int count)
{
    // A count above the size empties the list, a negative one removes nothing.
    FItems.erase(FItems.end() - std::clamp<std::ptrdiff_t>(count, 0, std::ssize(FItems)), FItems.end());
}

void TRDDrawLines::Clear()
{
    // The pieces hold only their places: those of a long document are freed
    // off the window's thread, unless a holder takes them.
    if (HandOverTo && HandOverTo->FItems.empty())
        HandOverTo->FItems.swap(FItems);
    else if (FItems.size() >= static_cast<std::size_t>(LongListPieces))
        FreeOffWindowThread(std::exchange(FItems, {}));
    else
        FItems.clear();
    // Slot numbers mean nothing in an emptied list, so the gap is closed whichever way the pieces
    // went.
    GapStart = -1;
    GapCount = 0;
}

QByteArray TRDDrawLines::GetDrawItemText(int index, const TCustomRDData& items) const
{
    const TRDDrawLineInfo* d = DrawItemAt(index);
    return CharCopy(items.TextOfItem(d->ItemNo), d->Offs, d->Length, items.ItemOptionsOf(d->ItemNo));
}

QByteArray TRDDrawLines::GetDrawItemSubText(int index, const TCustomRDData& items, int count, int start) const
{
    const TRDDrawLineInfo* d = DrawItemAt(index);
    if (start < 1 || start > d->Length || count <= 0)
        return {};
    int n = count;
    // With Length 5, start 4 and count 3, 6 < 7 holds and n becomes 5 - 4 + 1 = 2.
    if (d->Length + 1 < count + start)
        n = d->Length - start + 1;
    return CharCopy(items.TextOfItem(d->ItemNo), d->Offs + start - 1, n, items.ItemOptionsOf(d->ItemNo));
}
