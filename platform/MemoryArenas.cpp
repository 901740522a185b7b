#include "MemoryArenas.h"

#include <QtCore/QtGlobal>

#include <malloc.h>

namespace {

// The media player decodes on threads of its own, new ones for every file
// opened. The C library gives threads memory arenas of their own, up to
// eight per processor, and keeps in each what its threads freed: every video
// screen opened left the arenas larger (about 1.5 MB of them and some 50 KB
// resident per mode switch) until dozens of arenas existed. A few arenas
// serve all the program's threads instead. The limit counts only when it is
// set before the library has made more than eight arenas, so at the start.
constexpr int ArenasForAllThreads = 2;

}  // namespace

void LimitMemoryArenas()
{
    // A limit the user set for the C library stays.
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, ArenasForAllThreads);
}
