// Keyboard and input-method input of the editor, and the keys it takes from
// the dialog around it.

#include "editing/RDEdit.h"
