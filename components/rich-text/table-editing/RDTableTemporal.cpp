// The hidden editor of multi-cell edits.

#include "table-editing/RDTableTemporal.h"

#include "editing/RDUndo.h"

TCustomRDData* TRDTableTemporalEditorData::GetAbsoluteParentData()
{
    auto* parent = Owner ? dynamic_cast<TCustomRichDoc*>(Owner->parentWidget()) : nullptr;
    return parent ? parent->DocumentData() : nullptr;
}

TCustomRDData* TRDTableTemporalEditorData::GetAbsoluteRootData()
{
    // Without a parent the document answers for itself (many questions of
    // the layout go to the root and must find one).
    TCustomRDData* parent = GetAbsoluteParentData();
    return parent ? parent->GetAbsoluteRootData() : TRDEditRDData::GetAbsoluteRootData();
}

TRDTableTemporalEditor::TRDTableTemporalEditor(TCustomRichDocEdit* mainEditor) : TCustomRichDocEdit(nullptr)
{
    setVisible(false);
    setAttribute(Qt::WA_DontShowOnScreen);
    setParent(mainEditor);
    setVisible(false);
    // The cells' words are checked by the main editor, never here.
    LiveSpellingMode = TRDLiveSpellingMode::rdlspManualStart;
    TRDEditRDData* data = EditData();
    TCustomRDData* root = data->GetAbsoluteRootData();
    data->UndoList = std::make_unique<TRDUndoList>(root);
    data->RedoList = std::make_unique<TRDRedoList>(root);
}

TRDTableTemporalEditor::~TRDTableTemporalEditor() = default;

const TRDTableEditing* TRDTableTemporalEditor::TableEditing() const
{
    auto* main = dynamic_cast<const TCustomRichDoc*>(parentWidget());
    return main ? main->TableEditing() : nullptr;
}

std::unique_ptr<TRichDocRDData> TRDTableTemporalEditor::CreateDocumentData()
{
    return std::make_unique<TRDTableTemporalEditorData>(this);
}
