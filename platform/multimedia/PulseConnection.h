#pragma once

// A connection of a stream's own to the sound server, through the server's
// client library (PulseAudio's, which PipeWire's server answers too): a loop
// thread of its own that runs the server's messages, the connection on it,
// and the waits for the server's answers, each with a deadline, through the
// one wait for the server (TServerWait, holding the loop's lock). Every use
// of the connection, or of a stream made on it, holds the loop's lock
// (TPulseLoopLock); the loop's own thread holds it while it calls back.

#include "ServerWait.h"

#include <QtCore/QDeadlineTimer>

#include <functional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

class TPulseConnection {
public:
    enum class TConnected { Ready, Refused, TimeUp };

    TPulseConnection() = default;
    // Ends the connection (End).
    ~TPulseConnection();
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    // Starts the loop and connects to the server of PULSE_SERVER or the
    // user's (never one started for us), named as the program, waitMs at
    // most: Ready, Refused (no server, or it refused) or TimeUp (it did not
    // answer in time). Not under the loop's lock.
    TConnected Connect(int waitMs) { return Connect(QDeadlineTimer(waitMs)); }
    // The same, until deadline at most.
    TConnected Connect(QDeadlineTimer deadline);
    // Under the loop's lock: whether the connection still holds (the server
    // may have gone).
    bool Connected() const;
    // Under the loop's lock (held once), off the loop's thread: waits until
    // done() holds, or until deadline (a Forever one: until done() holds),
    // the lock let go of meanwhile; done() is asked again at each Wake and
    // when the server's connection changes. Whether it holds.
    bool WaitUntil(const std::function<bool()>& done, QDeadlineTimer deadline);
    // Under the loop's lock (the loop's callbacks hold it): wakes WaitUntil.
    void Wake();
    // A stream's state callback that wakes WaitUntil (userdata: the
    // connection).
    static void WakeOnStreamState(pa_stream* stream, void* userdata);
    // An operation's callback that wakes WaitUntil (userdata: the
    // connection).
    static void WakeOnAnswer(pa_stream* stream, int success, void* userdata);
    // Disconnects and stops the loop thread, then frees both; not under the
    // loop's lock nor on its thread. Nothing of this connection calls back
    // after it. Streams made on it are let go of first.
    void End();

    pa_threaded_mainloop* Loop() const { return FLoop; }
    pa_context* Context() const { return FContext; }

private:
    static void ContextState(pa_context* context, void* userdata);

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    TServerWait FWait;  // woken under the loop's lock
};

// The connection's loop held while in scope.
class TPulseLoopLock {
public:
    explicit TPulseLoopLock(pa_threaded_mainloop* loop);
    explicit TPulseLoopLock(const TPulseConnection& connection) : TPulseLoopLock(connection.Loop()) {}
    ~TPulseLoopLock();
    TPulseLoopLock(const TPulseLoopLock&) = delete;
    TPulseLoopLock& operator=(const TPulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* FLoop;
};
