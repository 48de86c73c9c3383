#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/FocusedInputContext.h"
#include "core/FocusedInputSnapshot.h"

namespace quillora {

// Turns snapshots of the focused field into numbered FocusedInputContext values. The
// generation stays while the process, the focus-change sequence and the text state (the
// snapshot's identity key) stay, and goes up by one whenever any of them changes, so a result
// or session computed for an older text state can be recognised. Geometry takes no part.
// Main thread only.
class ContextBuffer {
public:
    FocusedInputContext update(const FocusedInputSnapshot& snapshot);
    // Forgets the last field; the generation still goes up by one, so no context handed out
    // afterwards shares a number with one handed out before.
    void reset();

    // The context returned by the last update; none before the first and after a reset.
    const std::optional<FocusedInputContext>& currentContext() const { return currentContext_; }

private:
    std::optional<FocusedInputContext> currentContext_;
    std::optional<std::string> lastSignature_;
    std::optional<int32_t> lastProcessIdentifier_;
    std::optional<uint64_t> lastFocusChangeSequence_;
    uint64_t nextGeneration_ = 0;
};

}  // namespace quillora
