#pragma once

// The C library's memory arenas for the program's threads.

// Has the C library serve the program's threads (the media player's
// decoders, the sound streams, the readers) from a few memory arenas; call
// at the start, before the application object and the first threads are
// made.
void LimitMemoryArenas();
