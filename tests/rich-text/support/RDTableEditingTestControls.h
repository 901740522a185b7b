#pragma once

// The test controls of a program of the table-editing layer: the tables'
// viewer (RDTablesTestControls.h) and the test editors
// (RDEditorTestControls.h) each give their tables a table editing of that
// layer of their own, as the finished controls do (in a program that links
// those, the test editors are the finished editor already).

#include <memory>

#include "RDTablesTestControls.h"
#include "table-editing/RDTableEditingSide.h"

#if !__has_include("RichDocControls.h")
[[maybe_unused]] static const bool TestControlsEditTheirTables = [] {
    TTestEditorKinds::TableEditing = []() -> std::shared_ptr<const TRDTableEditing> {
        return std::make_shared<const TRDTableEditingSide>();
    };
    return true;
}();
#endif
