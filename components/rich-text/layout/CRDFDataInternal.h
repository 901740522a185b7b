#pragma once

// What the sources of the formatted document share and nothing outside them
// uses: the test for a space in stored text and the clamped sum of extents.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>

#include <QtCore/QByteArray>

#include "core/RDUnicode.h"
#include "layout/CRDFData.h"

inline bool IsSpaceAt(const QByteArray& s, int i, int flags)
{
    return (flags & rdioUnicode) ? WideUnitAt(s, i) == u' ' : s[i] == ' ';
}

// Margins, widths and heights added up in 64 bits, brought into the range
// of int: the owner's margins and widths may be any integers.
inline int FormatExtentSum(std::initializer_list<int64_t> parts)
{
    int64_t sum = 0;
    for (int64_t part : parts)
        sum += part;
    return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}
