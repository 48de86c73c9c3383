#pragma once

#include <string>
#include <vector>

#include "core/WritingHistoryQuery.h"

namespace quillora {

// Samples of the user's own writing for prompts. Main thread only.
class WritingHistoryProviding {
public:
    virtual ~WritingHistoryProviding() = default;

    virtual bool isEnabled() const = 0;
    // The sample texts chosen for a prompt, ready to be passed to request building.
    virtual std::vector<std::string> recentSamples(const WritingHistoryQuery& query) = 0;
};

}  // namespace quillora
