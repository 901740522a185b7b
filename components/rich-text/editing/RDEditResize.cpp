// The editor's side of resizing pictures and controls.

#include "editing/RDEdit.h"
