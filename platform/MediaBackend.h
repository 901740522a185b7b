#pragma once

// The back end Qt Multimedia plays video through.

// Chooses the GStreamer back end unless QT_MEDIA_BACKEND names one already,
// and has the C library serve the back end's many threads (and all others)
// from a few memory arenas; call at the start, before the application object
// and the first threads are made.
void UseGStreamerMediaBackend();
