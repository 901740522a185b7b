#include "RichTextSuite.h"

#include "core/RDGraphUtils.h"
#include "core/RDStrUtils.h"
#include "document/RDDocTypes.h"
#include "document/RDItem.h"
#include "interchange/RDRTFProps.h"
#include "items/RDNoteItems.h"
#include "layout/CRDFData.h"
#include "viewer/RDAnimator.h"
#include "paint/RDClipboard.h"
#include "interchange/RDRTFWriter.h"

void InstallRichTextSuite()
{
    // Every item kind of the suite is read and created by its number.
    RegisterSuiteItemKinds(SuiteItemKinds());
    // Graphics are made by their stored class name; an imported graphic stays as it is.
    CreateGraphicHook = DefaultCreateGraphic;
    AfterImportGraphicHook = DefaultAfterImportGraphic;
    // Addresses are recognised by the suite's own rules alone.
    UrlCheckHook = nullptr;
    // Bitmap-strip pictures animate in the documents of a viewer.
    MakeAnimatorHook = &MakeItemAnimator;
    // Drags run the system's drag loop; copies go to the application's clipboard.
    SetRDDragExec(nullptr);
    RDClipboardSink = nullptr;
    // The RTF export writes copied selections, the viewer's RTF and the
    // documents inside notes and table cells.
    RDSelectionRTFWriter = [](TCustomRDData& data, TRDStream& stream, TColor color, TRDBackground* background) {
        return SaveDocumentRTF(data, stream, true, color, background);
    };
    RDDocumentRTFWriter = &SaveDocumentRTF;
    SaveDocumentRTFHook = &SaveNestedDocumentRTF;
    MakeDocumentRTFTablesHook = &MakeNestedDocumentRTFTables;
    // Viewers and editors read RTF with the import's settings.
    MakeRTFReadPropertiesHook = [] {
        return std::unique_ptr<TRDCustomRTFReaderProperties>(std::make_unique<TRDRTFReaderProperties>());
    };
}
