#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <unistd.h>

// What the desktop's own threads (the clipboard's, the held keys') share: the clock they stamp
// their waits with, and the eventfd through which one thread wakes another.
namespace quillora::platform {

// Seconds on the monotonic clock.
inline double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wakes the thread that polls the eventfd.
inline void signalEventDescriptor(int descriptor)
{
    const std::uint64_t one = 1;
    while (write(descriptor, &one, sizeof one) < 0 && errno == EINTR) {}
}

// Takes the eventfd's wake-ups, so that its next poll waits again.
inline void drainEventDescriptor(int descriptor)
{
    std::uint64_t count = 0;
    while (read(descriptor, &count, sizeof count) < 0 && errno == EINTR) {}
}

}  // namespace quillora::platform
