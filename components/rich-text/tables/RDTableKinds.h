#pragma once

// The item kind of this layer by its StyleNo (the table), and the kinds up
// to this layer, which are every kind of the suite.

#include <cstdint>
#include <span>

#include "document/RDItem.h"

std::span<const TRichDocItemTypeInfo> TableItemKinds();
// The table's class for its number, else an inline kind's or one every
// document knows (InlineItemClass); nil for records and other numbers.
TRDItemFactory TablesItemClass(int32_t styleNo);
