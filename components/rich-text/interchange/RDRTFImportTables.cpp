// Tables of the RTF import: the reader's table events build table items.

#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"

// Until the table import lands, table text arrives as ordinary paragraphs.
void TRDRTFReaderProperties::ReaderTable(TRDRTFReader&, TRDRTFTableEventKind, bool& processed)
{
    processed = true;
}

void TRDRTFReaderProperties::ResetTableState()
{
    MovingTableItems = false;
    RowIndex = -1;
    ColIndex = -1;
    DefaultTableParaNo = -1;
}

void TRDRTFReaderProperties::TableCellFilled() {}
