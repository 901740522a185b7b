#pragma once

// The test controls of a program of the interchange layer, which make every
// item kind (tables included: reading RDF and RTF, pasting) and read RTF with
// the import's settings, as the finished controls do: the viewer
// TTestInterchangeRichDoc, and the test editors (RDEditorTestControls.h),
// which in a program that links the finished editor are that one.

#include <cstdint>
#include <memory>

#include "RDEditorTestControls.h"
#include "interchange/RDRTFProps.h"
#include "tables/RDTableKinds.h"
#include "viewer/RDRichDoc.h"

class TTestInterchangeRichDoc : public TCustomRichDoc {
public:
    using TCustomRichDoc::TCustomRichDoc;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override
    {
        return std::make_unique<TRDRTFReaderProperties>();
    }
};

#if !__has_include("RichDocControls.h")
[[maybe_unused]] static const bool TestEditorsMakeEveryKind = [] {
    TTestEditorKinds::ItemClass = TablesItemClass;
    TTestEditorKinds::RTFSettings = []() -> std::unique_ptr<TRDCustomRTFReaderProperties> {
        return std::make_unique<TRDRTFReaderProperties>();
    };
    return true;
}();
#endif
