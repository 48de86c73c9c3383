#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// The field whose screen-context session start is waiting for its delay.
struct VisualContextFieldIdentity {
    int32_t processIdentifier = 0;
    std::string elementIdentifier;
    uint64_t focusChangeSequence = 0;

    bool operator==(const VisualContextFieldIdentity&) const = default;
};

}  // namespace quillora
