#include "RichTextSuite.h"

#include "interchange/RDHTMLWriter.h"
#include "tables/RDTable.h"
#include "printing/RDTablePrint.h"

void InstallRichTextSuite()
{
    MakeTablePrintDrawItemHook = &MakeTablePrintInfo;
    // Table cells write their content through the document HTML writers.
    SaveCellHTMLHook = &SaveCellHtml;
}
