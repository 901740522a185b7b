// The editor's public editing operations, undo and redo, and the edit-control
// messages as methods.

#include "editing/RDEdit.h"
