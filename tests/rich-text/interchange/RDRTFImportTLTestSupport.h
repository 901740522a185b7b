#pragma once

// RTF read into a document of the tests through the import's reader
// properties, with a style sheet of its own.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "RDMarkerTestSupport.h"
#include "RDTestDataBase.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

class TImportTestDocument {
public:
    TImportTestDocument() : FDoc(&Sheet) {}

    TRDStyle Sheet;
    TRDRTFReaderProperties Props;
    TCustomRDData& Root() { return FDoc; }

    // Until the import's ReadFromStream lands: the reader hooked as the
    // import hooks it, items appended to the document.
    uint8_t Read(const QByteArray& rtf)
    {
        QByteArray bytes = rtf;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TRDRTFReader reader;
        Props.RootData = &FDoc;
        Props.SetTargetData(&FDoc);
        Props.Style = &Sheet;
        Props.TwipsToPixels = 96.0 / 1440.0;
        Props.Reader = &reader;
        Props.LastMarkerIndex = -1;
        Props.ResetTableState();
        Props.ResetListState();
        reader.OnNewText = [this](TRDRTFReader& r, const QByteArray& text, TRDRTFPosition position) {
            Props.ReaderNewText(r, text, position);
        };
        if (!Props.IgnoreTables)
            reader.OnTable = [this](TRDRTFReader& r, TRDRTFTableEventKind kind, bool& processed) {
                Props.ReaderTable(r, kind, processed);
            };
        reader.OnUpdateMarker = [this](TRDRTFReader& r) { Props.ReaderUpdateMarker(r); };
        const uint8_t result = reader.Read(buffer);
        Props.ReaderUpdateMarker(reader);
        Props.FreeListCaches();
        Props.Reader = nullptr;
        return result;
    }

private:
    TWithMarkerList<TTestRDDataBase> FDoc;
};
