#include "engines/CloudConnectionTestResult.h"

#include <cmath>

namespace quillora {

CloudConnectionTestResult CloudConnectionTestResult::notConfigured(CloudSuggestionProvider provider)
{
    return {
        .provider = provider,
        .outcome = Outcome::notConfigured,
        .message = "Save the " + std::string(displayName(provider)) + " API key in the keyring before testing.",
    };
}

CloudConnectionTestResult CloudConnectionTestResult::success(CloudSuggestionProvider provider, std::string modelID,
                                                             double latency)
{
    std::string message = std::string(displayName(provider)) + " responded with " + modelID + " in " +
                          std::to_string(std::llround(latency * 1000.0)) + "ms.";
    return {
        .provider = provider,
        .outcome = Outcome::success,
        .modelID = std::move(modelID),
        .message = std::move(message),
        .latency = latency,
    };
}

CloudConnectionTestResult CloudConnectionTestResult::failure(CloudSuggestionProvider provider, std::string modelID,
                                                             std::string message, std::optional<double> latency)
{
    return {
        .provider = provider,
        .outcome = Outcome::failure,
        .modelID = std::move(modelID),
        .message = std::move(message),
        .latency = latency,
    };
}

}  // namespace quillora
