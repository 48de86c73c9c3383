#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Task.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// Whether the system's on-device language model can be used now, and if not, why.
struct OnDeviceModelAvailability {
    enum class UnavailableReason {
        deviceNotEligible,
        appleIntelligenceNotEnabled,
        modelNotReady,
        // A reason the platform names in `otherReason`.
        other,
    };

    bool isAvailable = true;
    UnavailableReason reason = UnavailableReason::other;
    std::string otherReason{};

    static OnDeviceModelAvailability available() { return {}; }
    static OnDeviceModelAvailability unavailable(UnavailableReason reason, std::string otherReason = {})
    {
        return {.isAvailable = false, .reason = reason, .otherReason = std::move(otherReason)};
    }

    bool operator==(const OnDeviceModelAvailability&) const = default;
};

// What a model is made for, and how strictly the platform's guardrails judge its answers.
// Recorded; they change nothing where the platform has no on-device model.
enum class OnDeviceModelUseCase { general, contentTagging };
enum class OnDeviceModelGuardrails { standard, permissiveContentTransformations };

// How one response is sampled.
struct OnDeviceGenerationOptions {
    enum class Sampling {
        greedy,
        // Random sampling among the `topK` most likely tokens, without a fixed seed.
        topK,
    };

    Sampling sampling = Sampling::greedy;
    int64_t topK = 1;
    double temperature = 0;
    int64_t maximumResponseTokens = 1;

    bool operator==(const OnDeviceGenerationOptions&) const = default;
};

// A failure of the model while it answers.
class OnDeviceGenerationError : public std::exception {
public:
    enum class Kind {
        exceededContextWindowSize,
        assetsUnavailable,
        guardrailViolation,
        unsupportedGuide,
        unsupportedLanguageOrLocale,
        decodingFailure,
        rateLimited,
        concurrentRequests,
        refusal,
        // Any other failure, told by its description.
        other,
    };

    explicit OnDeviceGenerationError(Kind kind, std::string description = "The on-device model failed.")
        : kind_(kind), description_(std::move(description))
    {
    }

    Kind kind() const { return kind_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

// The platform's report that a response was cancelled.
class OnDeviceCancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The response was cancelled."; }
};

// A response read as it grows.
class OnDeviceResponseStream {
public:
    virtual ~OnDeviceResponseStream() = default;
    // The next snapshot (the whole response so far), or none once the response has ended.
    // Throws OnDeviceGenerationError or OnDeviceCancellationError. One call at a time.
    virtual foundation::Task<std::optional<std::string>> next() = 0;
};

// One conversation with the model, opened with its instructions.
class OnDeviceLanguageModelSession {
public:
    virtual ~OnDeviceLanguageModelSession() = default;
    // The whole response to `prompt`. Throws as OnDeviceResponseStream::next does.
    virtual foundation::Task<std::string> respond(std::string prompt, OnDeviceGenerationOptions options) = 0;
    virtual std::shared_ptr<OnDeviceResponseStream> streamResponse(std::string prompt,
                                                                   OnDeviceGenerationOptions options) = 0;
};

// The system's on-device language model. Sessions and their responses are used on the main
// thread; the availability may be read on any thread.
class OnDeviceLanguageModel {
public:
    using Install = SharedService<OnDeviceLanguageModel>::Scope;

    virtual ~OnDeviceLanguageModel() = default;

    // The same system model, made for `useCase` with `guardrails`.
    virtual std::shared_ptr<OnDeviceLanguageModel> configured(OnDeviceModelUseCase useCase,
                                                              OnDeviceModelGuardrails guardrails) = 0;

    virtual OnDeviceModelAvailability availability() = 0;
    // Reads the availability and registers `onNextChange`, which is called once, from any
    // thread, after the next change of the availability. Returns the value read.
    virtual OnDeviceModelAvailability observeAvailability(std::function<void()> onNextChange) = 0;

    // A new session with the instructions and the tools named (none here).
    virtual std::shared_ptr<OnDeviceLanguageModelSession> makeSession(std::vector<std::string> tools,
                                                                      std::string instructions) = 0;
};

// The model that the program's composition function installed; null when none was installed,
// as on Linux, which has no system on-device model.
// (Asked once, when the availability service is made.)
inline OnDeviceLanguageModel* systemOnDeviceLanguageModel()
{
    try {
        return &SharedService<OnDeviceLanguageModel>::get("OnDeviceLanguageModel");
    } catch (const ServiceNotInstalled&) {
        return nullptr;
    }
}

}  // namespace quillora::platform
