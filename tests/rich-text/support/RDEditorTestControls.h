#pragma once

// The editor of the tests of the editing layer: the layer's own control,
// whose documents make the kinds that layer sees (the inline kinds and those
// every document knows) and which has no RTF import settings and edits no
// tables. A program of a higher layer may give every such editor the kinds,
// the settings and the table editing of its layers before its tests run
// (TTestEditorKinds). In a program that links the finished editor
// (RichDocControls.h, above every layer), the tests' editor is that one.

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
    // Makes the table editing of one test control; none when nil.
    static inline std::shared_ptr<const TRDTableEditing> (*TableEditing)() = nullptr;
};

class TTestRichDocEdit : public TCustomRichDocEdit {
public:
    using TCustomRichDocEdit::TCustomRichDocEdit;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TTestEditorKinds::ItemClass(styleNo); }
    const TRDTableEditing* TableEditing() const override { return FTableEditing.get(); }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override
    {
        return TTestEditorKinds::RTFSettings ? TTestEditorKinds::RTFSettings() : nullptr;
    }

private:
    const std::shared_ptr<const TRDTableEditing> FTableEditing =
        TTestEditorKinds::TableEditing ? TTestEditorKinds::TableEditing() : nullptr;
};
#endif
