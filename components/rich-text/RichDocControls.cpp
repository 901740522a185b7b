/*
 * Gives the viewer and the editor a new import settings object on each call, which the caller then
 * owns.
 */
#include "RichDocControls.h"

#include "interchange/RDRTFProps.h"

std::unique_ptr<TRDCustomRTFReaderProperties> TRichDoc::MakeRTFReadProperties() const
{
    return std::make_unique<TRDRTFReaderProperties>();
}

std::unique_ptr<TRDCustomRTFReaderProperties> TRichDocEdit::MakeRTFReadProperties() const
{
    return std::make_unique<TRDRTFReaderProperties>();
}
