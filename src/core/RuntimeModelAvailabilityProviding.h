#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/RuntimeBootstrapState.h"
#include "core/RuntimeModelOption.h"
#include "foundation/Task.h"

namespace quillora {

// The local model runtime as the coordinator sees it. Main thread only.
class RuntimeModelAvailabilityProviding {
public:
    virtual ~RuntimeModelAvailabilityProviding() = default;

    virtual RuntimeBootstrapState state() const = 0;
    // The local model files present.
    virtual std::vector<RuntimeModelOption> availableModels() const = 0;
    // The file name of the local model chosen to run; none before one is chosen.
    virtual std::optional<std::string> selectedModelFilename() const = 0;
    // The number of tokens of `text` in the loaded model's vocabulary; none when no model is
    // loaded. Never throws.
    virtual foundation::Task<std::optional<int64_t>> tokenCount(std::string text) = 0;
};

}  // namespace quillora
