#include "RichTextSuite.h"

#include "document/RDDocTypes.h"
#include "document/RDItem.h"
#include "interchange/RDRTFProps.h"
#include "items/RDNoteItems.h"
#include "paint/RDClipboard.h"
#include "interchange/RDHTMLWriter.h"
#include "tables/RDTable.h"
#include "printing/RDTablePrint.h"
#include "interchange/RDRTFWriter.h"

void InstallRichTextSuite()
{
    // Every item kind of the suite is read and created by its number.
    RegisterSuiteItemKinds(SuiteItemKinds());
    MakeTablePrintDrawItemHook = &MakeTablePrintInfo;
    // Table cells write their content through the document HTML writers.
    SaveCellHTMLHook = &SaveCellHtml;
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
