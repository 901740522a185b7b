#pragma once

// The editor control laid over a table cell while the cell is edited, its
// document, and the hidden editor that applies one edit to many cells.

#include "tables/RDTable.h"
