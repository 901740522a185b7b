#pragma once

// The item kinds of the layers above the inline items, and every kind of
// the suite, which the finished controls (RichDocControls.h) make.

#include <cstdint>
#include <span>

#include "document/RDItem.h"

// The kinds of the layers above the inline items (tables) by their StyleNo.
std::span<const TRichDocItemTypeInfo> UpperItemKinds();
// Every kind of the suite (RDItemKind.h) and the registered ones; nil for
// records and other numbers.
TRDItemFactory SuiteItemClass(int32_t styleNo);
