#pragma once

// The hidden editor a table applies one edit to many cells through.

#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

#include "editing/RDEdit.h"
#include "editing/RDERDData.h"

// The document of the hidden editor: it stands for a cell of the document
// of the editor it was made for, so that what its edits ask of the
// documents above (the style sheet's owner, the root's undo settings) is
// answered there.
class TRDTableTemporalEditorData : public TRDEditRDData {
public:
    using TRDEditRDData::TRDEditRDData;
    TCustomRDData* GetAbsoluteParentData() override;
    TCustomRDData* GetAbsoluteRootData() override;
};

// An editor control that is never shown: a child of the main editor while a
// table edits its cells through it (one multi-cell operation, or one undo of
// such an operation). Its undo and redo lists name the main editor's root
// document.
class TRDTableTemporalEditor : public TCustomRichDocEdit {
public:
    explicit TRDTableTemporalEditor(TCustomRichDocEdit* mainEditor);
    ~TRDTableTemporalEditor() override;
    // The tables inside the cells are edited as those of the main editor.
    const TRDTableEditing* TableEditing() const override;

protected:
    std::unique_ptr<TRichDocRDData> CreateDocumentData() override;
};
