#pragma once

// What a viewer or editor knows of its RTF import settings. The import lives
// in a layer above the viewer; the finished controls (RichDocControls.h)
// make its settings object (TCustomRichDoc::MakeRTFReadProperties).

#include <cstdint>
#include <memory>

#include <QtCore/QString>

class QIODevice;
class TCustomRDData;

// The result code of a read whose file could not be opened.
constexpr uint8_t RTFReadFileOpenError = 8;

class TRDCustomRTFReaderProperties {
public:
    TRDCustomRTFReaderProperties() = default;
    TRDCustomRTFReaderProperties(const TRDCustomRTFReaderProperties&) = delete;
    TRDCustomRTFReaderProperties& operator=(const TRDCustomRTFReaderProperties&) = delete;
    virtual ~TRDCustomRTFReaderProperties() = default;

    // Copies the reading choices of source.
    virtual void Assign(const TRDCustomRTFReaderProperties& source) = 0;
    // Reads RTF from stream and inserts it into document before index; index
    // receives the first inserted item's index (-1 when none). Answers the
    // reader's result code (0 success).
    virtual uint8_t ReadFromStream(QIODevice& stream, TCustomRDData* document, int& index) = 0;

    // Folder for relative picture and link paths, set by the caller around a read.
    QString BasePath;
    // The outcome of the last read, for the caller to reformat and record undo.
    int InsertedCount = 0;
    bool FullReformat = false;
    bool Cancelled = false;
    uint8_t LastResult = 0;
    int FirstIndex = -1;
};
