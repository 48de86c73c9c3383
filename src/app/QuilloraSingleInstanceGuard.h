#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ApplicationInstances.h"

namespace quillora::QuilloraSingleInstanceGuard {

// What the guard works with: the running copies, how it waits, and where its debug lines go.
struct Environment {
    platform::ApplicationInstances& instances;
    // Blocks the calling thread for the given seconds; the default sleeps.
    std::function<void(double seconds)> sleep = nullptr;
    // Receives each debug line without its line feed; the default writes it to standard output.
    std::function<void(std::string_view line)> output = nullptr;
};

// How long duplicates get to quit before they are forced.
inline constexpr double gracePeriod = 0.35;

// Ends every other running copy of this application: asks each to quit, waits briefly, and
// forces those still running. Does nothing under the test harness or without a bundle
// identifier. Blocks the calling (main) thread for the grace period when it found a copy.
void enforce(const std::optional<std::string>& bundleIdentifier, std::int32_t processIdentifier, bool isRunningTests,
             const Environment& environment);

}  // namespace quillora::QuilloraSingleInstanceGuard
