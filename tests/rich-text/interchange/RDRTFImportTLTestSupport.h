#pragma once

// RTF inserted into an offscreen editor through the import's reader
// properties; the editor's style sheet is the test's own.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include "RDEditTestSupport.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

class TImportTestDocument {
public:
    TImportTestDocument() : Editor(&Sheet, 600, 400) {}

    TRDStyle Sheet;
    TTestEditor Editor;
    TRDRTFReaderProperties Props;
    TCustomRDData& Root() { return Editor.Data(); }

    // The document emptied, the RTF read into it, the document formatted.
    uint8_t Read(const QByteArray& rtf)
    {
        Editor.ClearDocument();
        Editor.FormatDocument();
        QByteArray bytes = rtf;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        int index = 0;
        const uint8_t result = Props.ReadFromStream(buffer, &Editor.Data(), index);
        Editor.FormatDocument();
        return result;
    }
};
