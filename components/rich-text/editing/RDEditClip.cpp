// Clipboard paste and drag and drop of the editor.

#include "editing/RDEdit.h"
