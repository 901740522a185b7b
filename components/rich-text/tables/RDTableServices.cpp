// What the documents holding a table ask of it: jumps and focus inside
// cells, enumeration and choosing of cells, cells holding controls.

#include "tables/RDTable.h"
