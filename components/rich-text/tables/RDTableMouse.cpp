// Mouse handling of a table: cell selection by dragging, row and column
// selection at the outer border, border resizing.

#include "tables/RDTable.h"
