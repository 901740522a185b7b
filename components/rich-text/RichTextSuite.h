#pragma once

// The suite's start-up, which has nothing left to set: the tables write
// their cells' HTML and make their print draw items themselves. A test that
// stands in for a replaceable routine uses a TRDHookGuard
// (core/RDHookGuard.h), which gives the routine back when the test ends.
void InstallRichTextSuite();
