// A program that links the suite edits its tables although it names nothing
// of the table-editing layer (this program's sources do not): the layer is
// linked whole and made known to the tables as the program starts, before
// and without InstallRichTextSuite.

#include <gtest/gtest.h>

#include "tables/RDTableEditing.h"

TEST(RDTableEditingSide, TheTablesOfAProgramLinkingTheSuiteAreEditable)
{
    EXPECT_NE(TableEditing(), nullptr);
}
