/*
 * Maps the style numbers of the inline item kinds to the functions that create them, with the
 * document core's own kinds as the fallback.
 */
#include "items/RDInlineKinds.h"

#include "items/RDControlItems.h"
#include "items/RDLabelItems.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"

namespace {

// Each number should be the StyleNo that the class sets in its constructor, as TRDControlItemInfo
// does with ControlStyleNo.
const TRichDocItemTypeInfo InlineKinds[] = {
    {PictureStyleNo, &NewRDItem<TRDGraphicItemInfo>},
    {HotPictureStyleNo, &NewRDItem<TRDHotGraphicItemInfo>},
    {BulletStyleNo, &NewRDItem<TRDBulletItemInfo>},
    {HotspotStyleNo, &NewRDItem<TRDHotspotItemInfo>},
    {ControlStyleNo, &NewRDItem<TRDControlItemInfo>},
    {MarkerStyleNo, &NewRDItem<TRDMarkerItemInfo>},
    {LabelStyleNo, &NewRDItem<TRDLabelItemInfo>},
    {SeqStyleNo, &NewRDItem<TRDSeqItemInfo>},
    {EndnoteStyleNo, &NewRDItem<TRDEndnoteItemInfo>},
    {FootnoteStyleNo, &NewRDItem<TRDFootnoteItemInfo>},
    {NoteReferenceStyleNo, &NewRDItem<TRDNoteReferenceItemInfo>},
};

}  // namespace

std::span<const TRichDocItemTypeInfo> InlineItemKinds()
{
    return InlineKinds;
}

TRDItemFactory InlineItemClass(int32_t styleNo)
{
    // This table is searched first, so its entry wins over a document kind of the same number.
    if (TRDItemFactory itemClass = FindItemClass(InlineKinds, styleNo))
        return itemClass;
    return DocumentItemClass(styleNo);
}
