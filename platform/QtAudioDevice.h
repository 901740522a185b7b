#pragma once

// The real back end of the audio device layer: the sound server's sinks and
// sources, through its client library (PulseAudio's, which PipeWire's
// server answers too). It lives in the multimedia module
// (MultimediaModule.h), loaded when it is first needed; this is what the
// rest of the program sees of it. Each open stream runs a thread of its own
// that feeds the sink a little ahead of the played position (or takes what
// the source recorded); buffers come back done on that thread.

#include "AudioDevice.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

class TQtAudioSystem : public TAudioSystem {
public:
    // Closes every stream of this system that is still open, without
    // notifications, and joins their threads. The streams answer
    // aeInvalidHandle from then on; their owners still delete them.
    virtual void CloseAllStreams() = 0;
    // Streams opened and not yet deleted (closed ones included; input
    // streams count too), but for those whose owners let go of them and
    // whose threads have ended (the server let them go on): those are
    // deleted at the next open and at the system's end. Asking changes
    // nothing.
    virtual int LiveStreamCount() const = 0;
    // Tests: observer is handed the deadline of each wait for the server's
    // answer the window's thread begins while its events run (on that
    // thread, as the wait begins); nullptr: none. How long a click is kept
    // waiting is that deadline, not a clock the test reads.
    virtual void ObserveAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer) = 0;
};

// A new system of the real back end, the module loaded first if need be;
// nullptr when the module cannot be loaded (MultimediaModuleError() says why).
// Its destructor closes every stream still open, as CloseAllStreams.
std::unique_ptr<TQtAudioSystem> CreateQtAudioSystem();
