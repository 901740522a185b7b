/*
 * Finds the factory of an item by its style number, trying the table kinds first and leaving every
 * other number to the inline items.
 */
#include "RDItemKinds.h"

#include "items/RDInlineKinds.h"
#include "tables/RDTable.h"

namespace {

const TRichDocItemTypeInfo UpperKinds[] = {
    {TableStyleNo, &NewRDItem<TRDTableItemInfo>},
};

}  // namespace

std::span<const TRichDocItemTypeInfo> UpperItemKinds()
{
    return UpperKinds;
}

TRDItemFactory SuiteItemClass(int32_t styleNo)
{
    if (TRDItemFactory itemClass = FindItemClass(UpperKinds, styleNo))
        return itemClass;
    return InlineItemClass(styleNo);
}
