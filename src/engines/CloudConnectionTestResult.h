#pragma once

#include <optional>
#include <string>

#include "core/CloudSuggestionProvider.h"

namespace quillora {

// The outcome of one connection test of a hosted provider, as the settings window shows it.
struct CloudConnectionTestResult {
    enum class Outcome {
        notConfigured,
        success,
        failure,
    };

    CloudSuggestionProvider provider = CloudSuggestionProvider::openAI;
    Outcome outcome = Outcome::notConfigured;
    // The model identifier the test used; absent only for notConfigured.
    std::optional<std::string> modelID{};
    std::string message{};
    // Seconds from just before the request was built until its response arrived; absent when
    // no response arrived.
    std::optional<double> latency{};

    // No key saved: "Save the {name} API key in the keyring before testing.".
    static CloudConnectionTestResult notConfigured(CloudSuggestionProvider provider);
    // "{name} responded with {model} in {n}ms.", with the latency in whole milliseconds (halves
    // away from zero).
    static CloudConnectionTestResult success(CloudSuggestionProvider provider, std::string modelID, double latency);
    static CloudConnectionTestResult failure(CloudSuggestionProvider provider, std::string modelID, std::string message,
                                             std::optional<double> latency);

    bool operator==(const CloudConnectionTestResult&) const = default;
};

}  // namespace quillora
