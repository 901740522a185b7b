#pragma once

// The test editors (RDEditorTestControls.h) of a program of the interchange
// layer make every item kind (tables included: reading RDF and RTF, pasting)
// and read RTF with the import's settings, as the finished editor does
// (which a program that links it holds as its tests' editor).

#include <memory>

#include "RDEditorTestControls.h"
#include "interchange/RDRTFProps.h"
#include "tables/RDTableKinds.h"

#if !__has_include("RichDocControls.h")
[[maybe_unused]] static const bool TestEditorsMakeEveryKind = [] {
    TTestEditorKinds::ItemClass = TablesItemClass;
    TTestEditorKinds::RTFSettings = []() -> std::unique_ptr<TRDCustomRTFReaderProperties> {
        return std::make_unique<TRDRTFReaderProperties>();
    };
    return true;
}();
#endif
