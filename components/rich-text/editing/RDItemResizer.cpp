// The resize handles of a selected picture or control.

#include "editing/RDItemResizer.h"
