#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// How much of a new prompt the local runtime can take over from the prompt of the last
// successful request, as the prompt cache hint tracker judged it.
struct LlamaPromptCacheHint {
    enum class Status {
        noPreviousRequest,
        focusChanged,
        samplingChanged,
        noSharedPrefix,
        hit,
    };

    // The leading prompt bytes both prompts share: none for the first three statuses, 0 for
    // noSharedPrefix, at least 1 for hit.
    std::optional<int64_t> reusablePromptBytes{};
    Status status = Status::noPreviousRequest;

    bool operator==(const LlamaPromptCacheHint&) const = default;

    // The hint as the debug line shows it, such as "hit: reusing 42 prompt bytes".
    std::string description() const;
};

}  // namespace quillora
