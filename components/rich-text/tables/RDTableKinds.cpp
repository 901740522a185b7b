/*
 * Looks up an item's class by its style number, trying the table's own one-entry list first and
 * then falling back to the inline kinds.
 */
#include "tables/RDTableKinds.h"

#include "items/RDInlineKinds.h"
#include "tables/RDTable.h"

namespace {

const TRichDocItemTypeInfo TableKinds[] = {
    {TableStyleNo, &NewRDItem<TRDTableItemInfo>},
};

}  // namespace

std::span<const TRichDocItemTypeInfo> TableItemKinds()
{
    return TableKinds;
}

TRDItemFactory TablesItemClass(int32_t styleNo)
{
    if (TRDItemFactory itemClass = FindItemClass(TableKinds, styleNo))
        return itemClass;
    return InlineItemClass(styleNo);
}
