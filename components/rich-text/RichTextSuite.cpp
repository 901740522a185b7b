#include "RichTextSuite.h"

#include "document/RDDocTypes.h"
#include "document/RDItem.h"
#include "interchange/RDRTFProps.h"
#include "interchange/RDHTMLWriter.h"
#include "tables/RDTable.h"
#include "printing/RDTablePrint.h"

void InstallRichTextSuite()
{
    // Every item kind of the suite is read and created by its number.
    RegisterSuiteItemKinds(SuiteItemKinds());
    MakeTablePrintDrawItemHook = &MakeTablePrintInfo;
    // Table cells write their content through the document HTML writers.
    SaveCellHTMLHook = &SaveCellHtml;
    // Viewers and editors read RTF with the import's settings.
    MakeRTFReadPropertiesHook = [] {
        return std::unique_ptr<TRDCustomRTFReaderProperties>(std::make_unique<TRDRTFReaderProperties>());
    };
}
