// Table operations with undo: structure, clearing, styles applied to cells.

#include "tables/RDTable.h"
