#pragma once

// The test controls of a program of the tables layer, which make the kinds up
// to that layer (the table, the inline kinds and those every document knows:
// every item kind) and have no RTF import settings, which live above it, and
// edit no tables unless a program of the table-editing layer gives them its
// table editing (RDTableEditingTestControls.h): the viewer
// TTestTablesRichDoc, and the test editors (RDEditorTestControls.h), which in
// a program that links the finished editor are that one.

#include <cstdint>
#include <memory>

#include "RDEditorTestControls.h"
#include "tables/RDTableKinds.h"
#include "viewer/RDRichDoc.h"

class TTestTablesRichDoc : public TCustomRichDoc {
public:
    using TCustomRichDoc::TCustomRichDoc;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
#if !__has_include("RichDocControls.h")
    const TRDTableEditing* TableEditing() const override { return FTableEditing.get(); }

private:
    const std::shared_ptr<const TRDTableEditing> FTableEditing =
        TTestEditorKinds::TableEditing ? TTestEditorKinds::TableEditing() : nullptr;
#endif
};

#if !__has_include("RichDocControls.h")
[[maybe_unused]] static const bool TestEditorsMakeTheTableKinds = [] {
    TTestEditorKinds::ItemClass = TablesItemClass;
    return true;
}();
#endif
