#pragma once

// The item kinds of this layer by their StyleNo: pictures and hot pictures,
// bullets and hotspots, controls, list markers, labels, sequence fields,
// footnotes, endnotes and note references.

#include <span>

#include "document/RDItem.h"

std::span<const TRichDocItemTypeInfo> InlineItemKinds();
// An inline kind's class, else one every document knows (DocumentItemClass).
TRDItemFactory InlineItemClass(int32_t styleNo);
