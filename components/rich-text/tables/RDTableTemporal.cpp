#include "tables/RDTableInplace.h"
