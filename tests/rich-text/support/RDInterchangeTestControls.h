#pragma once

// The test controls of a program of the interchange layer, which make every
// item kind (tables included: reading RDF and RTF, pasting;
// RDTablesTestControls.h) and read RTF with the import's settings, as the
// finished controls do: the viewer TTestInterchangeRichDoc, and the test
// editors (RDEditorTestControls.h), which in a program that links the
// finished editor are that one.

#include <memory>

#include "RDTablesTestControls.h"
#include "interchange/RDRTFProps.h"

class TTestInterchangeRichDoc : public TTestTablesRichDoc {
public:
    using TTestTablesRichDoc::TTestTablesRichDoc;

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override
    {
        return std::make_unique<TRDRTFReaderProperties>();
    }
};

#if !__has_include("RichDocControls.h")
[[maybe_unused]] static const bool TestEditorsReadRTFWithTheImportSettings = [] {
    TTestEditorKinds::RTFSettings = []() -> std::unique_ptr<TRDCustomRTFReaderProperties> {
        return std::make_unique<TRDRTFReaderProperties>();
    };
    return true;
}();
#endif
