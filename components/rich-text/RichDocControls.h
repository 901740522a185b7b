#pragma once

// The rich-text controls a program places: the viewer and the editor of the
// whole suite. Their documents make every item kind of the suite by its
// number (tables included: reading RDF and RTF, pasting) and they read RTF
// with the import's settings. Nothing is set up before one is made.

#include <cstdint>
#include <memory>

#include "editing/RDEdit.h"
#include "tables/RDTableKinds.h"
#include "viewer/RDRichDoc.h"

// The viewer.
class TRichDoc : public TCustomRichDoc {
public:
    using TCustomRichDoc::TCustomRichDoc;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override;
};

// The editor.
class TRichDocEdit : public TCustomRichDocEdit {
public:
    using TCustomRichDocEdit::TCustomRichDocEdit;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override;
};
