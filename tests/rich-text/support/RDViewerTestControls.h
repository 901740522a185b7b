#pragma once

// The viewer of the tests of the viewer's layer: the layer's own control,
// whose documents make the kinds that layer sees (the inline kinds and those
// every document knows) and which has no RTF import settings. The finished
// viewer (RichDocControls.h) lives above every layer.

#include "viewer/RDRichDoc.h"

class TTestRichDoc : public TCustomRichDoc {
public:
    using TCustomRichDoc::TCustomRichDoc;
};
