// The RTF import: a reader's events become items of a document.

#include <stdexcept>

#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"

TRDRTFReaderProperties::TRDRTFReaderProperties() = default;
TRDRTFReaderProperties::~TRDRTFReaderProperties() = default;

void TRDRTFReaderProperties::Assign(const TRDCustomRTFReaderProperties& source)
{
    const auto* other = dynamic_cast<const TRDRTFReaderProperties*>(&source);
    if (!other || other == this)
        return;
    UnicodeMode = other->UnicodeMode;
    TextStyleMode = other->TextStyleMode;
    ParaStyleMode = other->ParaStyleMode;
    IgnorePictures = other->IgnorePictures;
    IgnoreNotes = other->IgnoreNotes;
    IgnoreSequences = other->IgnoreSequences;
    IgnoreTables = other->IgnoreTables;
    SkipHiddenText = other->SkipHiddenText;
    FParaStyleNo = other->FParaStyleNo;
    FTextStyleNo = other->FTextStyleNo;
    UseHypertextStyles = other->UseHypertextStyles;
    LineBreaksAsParagraphs = other->LineBreaksAsParagraphs;
    ExtractMetafileBitmaps = other->ExtractMetafileBitmaps;
    ConvertHighlight = other->ConvertHighlight;
}

void TRDRTFReaderProperties::SetTextStyleNo(int value)
{
    if (value < 0)
        throw std::invalid_argument("Value must not be negative");
    FTextStyleNo = value;
}

void TRDRTFReaderProperties::SetParaStyleNo(int value)
{
    if (value < 0)
        throw std::invalid_argument("Value must not be negative");
    FParaStyleNo = value;
}

void TRDRTFReaderProperties::TranslateKeyword(TRDRTFReader&, const QByteArray&, int32_t, bool, QByteArray&, bool&) {}

uint8_t TRDRTFReaderProperties::ReadFromStream(QIODevice&, TCustomRDData*, int& index)
{
    index = -1;
    return 0;
}
