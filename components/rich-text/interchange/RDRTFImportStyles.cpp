// The RTF import's style mapping: character and paragraph formatting become
// text and paragraph styles of the target's style sheet.

#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
