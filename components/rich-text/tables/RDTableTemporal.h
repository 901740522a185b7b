#pragma once

// The hidden editor a table applies one edit to many cells through.

#include "tables/RDTable.h"
