#pragma once

// Runs the body of a Qt event handler so that nothing raised inside leaves
// it (Qt would end the program): a failure is written to the error output,
// naming the component and the handler, and counted.

#include <atomic>
#include <cstdio>
#include <exception>

// The failures reported so far, counted (tests and fuzz targets read it).
inline std::atomic<long> GuardedEventFailures{0};

template <typename F>
void GuardedEvent(const char* component, const char* where, F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        ++GuardedEventFailures;
        std::fprintf(stderr, "%s, %s: %s\n", component, where, error.what());
    } catch (...) {
        ++GuardedEventFailures;
        std::fprintf(stderr, "%s, %s: unknown error\n", component, where);
    }
}
