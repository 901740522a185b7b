#pragma once

// A table edit made in a control that edits no tables: it must be refused
// with the plain error, not done nor silently skipped.

#include <gtest/gtest.h>

#include "tables/RDTableEditing.h"

template <typename Edit>
void ExpectTableEditRefused(const char* what, Edit&& edit)
{
    try {
        edit();
        ADD_FAILURE() << what << " was not refused";
    } catch (const ERDTableEditingError& e) {
        EXPECT_STREQ(e.what(), "This control does not edit tables") << what;
    }
}
