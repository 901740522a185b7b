// The smart popup button of the viewer and the point where popups open.

#include "viewer/RDRichDoc.h"
