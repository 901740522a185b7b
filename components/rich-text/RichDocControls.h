#pragma once

// The rich-text controls a program places: the viewer and the editor of the
// whole suite. Their documents make every item kind of the suite by its
// number (tables included: reading RDF and RTF, pasting), they read RTF
// with the import's settings, and they edit their tables through the
// table-editing layer (each control its own). Nothing is set up before one
// is made.

#include <cstdint>
#include <memory>

#include "editing/RDEdit.h"
#include "table-editing/RDTableEditingSide.h"
#include "tables/RDTableKinds.h"
#include "viewer/RDRichDoc.h"

// The viewer.
class TRichDoc : public TCustomRichDoc {
public:
    using TCustomRichDoc::TCustomRichDoc;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
    // Its tables' cells are selected with the mouse.
    const TRDTableEditing* TableEditing() const override { return &FTableEditing; }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override;

private:
    TRDTableEditingSide FTableEditing;
};

// The editor.
class TRichDocEdit : public TCustomRichDocEdit {
public:
    using TCustomRichDocEdit::TCustomRichDocEdit;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
    const TRDTableEditing* TableEditing() const override { return &FTableEditing; }

protected:
    std::unique_ptr<TRDCustomRTFReaderProperties> MakeRTFReadProperties() const override;

private:
    TRDTableEditingSide FTableEditing;
};
