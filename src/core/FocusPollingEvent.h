#pragma once

#include <cstdint>
#include <string>

#include "foundation/WallTime.h"

namespace quillora {

// The record of one poll of focus tracking, for diagnostics and the focus debug overlay.
struct FocusPollingEvent {
    // The running number of the poll.
    int64_t sequence = 0;
    // The focus-change sequence after the poll.
    uint64_t focusChangeSequence = 0;
    // The poll found a different field than the poll before it.
    bool didChangeFocusedInput = false;
    std::string applicationName{};
    // The capability of the poll's snapshot as one word: "Blocked", "Unsupported" or "Supported".
    std::string capabilitySummary{};
    foundation::WallTime occurredAt{};
    // How long reading the focus took.
    double durationMilliseconds = 0;
    // The polling interval the poll chose.
    double pollIntervalMilliseconds = 0;

    bool operator==(const FocusPollingEvent&) const = default;
};

}  // namespace quillora
