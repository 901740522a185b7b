#pragma once

// The suite's start-up, for the two routines of tables that the tables'
// layer still reaches through a hook: the HTML writer of a table's cells
// and the print draw items of tables. Both programs call it once at
// start-up, after the application object and before any document is made,
// and so do the main routines of the test programs and benchmarks that write
// tables as HTML or print them. Everything else of the suite works without
// it. A test that stands in for a replaceable routine uses a TRDHookGuard
// (core/RDHookGuard.h), which gives the routine back when the test ends.
void InstallRichTextSuite();
