#pragma once

// The editor of the tests of the editing layer: the layer's own control,
// whose documents make the kinds that layer sees (the inline kinds and those
// every document knows) and which has no RTF import settings. A program of a
// higher layer may give every such editor the kinds and the settings of its
// layers before its tests run (TTestEditorKinds). In a program that links
// the finished editor (RichDocControls.h, above every layer), the tests'
// editor is that one.

#include <cstdint>
#include <memory>

#include "RDViewerTestControls.h"
#include "editing/RDEdit.h"
#include "items/RDInlineKinds.h"
#include "viewer/RDRTFReadProps.h"

#if __has_include("RichDocControls.h")
#include "RichDocControls.h"

using TTestRichDocEdit = TRichDocEdit;
#else
struct TTestEditorKinds {
    static inline TRDItemFactory (*ItemClass)(int32_t styleNo) = InlineItemClass;
    static inline std::unique_ptr<TRDCustomRTFReaderProperties> (*RTFSettings)() = nullptr;
};

class TTestRichDocEdit : public TCustomRichDocEdit {
public:
    using TCustomRichDocEdit::TCustomRichDocEdit;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TTestEditorKinds::ItemClass(styleNo); }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override
    {
        return TTestEditorKinds::RTFSettings ? TTestEditorKinds::RTFSettings() : nullptr;
    }
};
#endif
