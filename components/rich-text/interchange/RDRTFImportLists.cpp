// Lists of the RTF import: list markers and the list styles they refer to.

#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"

// Until the list import lands, list paragraphs get no marker.
bool TRDRTFReaderProperties::InsertListMarker(int)
{
    return false;
}

void TRDRTFReaderProperties::ReaderUpdateMarker(TRDRTFReader&)
{
    LastMarkerIndex = -1;
}

void TRDRTFReaderProperties::ResetListState() {}

void TRDRTFReaderProperties::FreeListCaches() {}
