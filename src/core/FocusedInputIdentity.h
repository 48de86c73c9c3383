#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// The identity of one focused field: whether two moments concern the same field.
struct FocusedInputIdentity {
    int32_t processIdentifier = 0;
    std::string elementIdentifier{};
    // The focus-change sequence number in force when the field was read.
    uint64_t focusChangeSequence = 0;

    bool operator==(const FocusedInputIdentity&) const = default;
};

}  // namespace quillora
