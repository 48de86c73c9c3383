#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/CloudSuggestionProvider.h"
#include "core/HybridSuggestionRefinement.h"
#include "core/SpeculativePromptPrefilling.h"
#include "core/SuggestionGenerating.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/CloudCredentialAvailabilityCache.h"

namespace quillora {

// The one engine the coordinator holds. Each call goes to the engine selected in the
// settings at the moment the call starts: the on-device engine (falling back to the local
// engine when the on-device model does not support the request's language), the local
// engine, a hosted provider's engine, or the hybrid generation. In hybrid mode the local
// result is returned at once while the selected hosted provider races to refine it; a hosted
// result that arrives within 1.4 seconds of the attempt's start, while the attempt is still
// the latest, and that plausibly refines the local text is handed to `onHybridRefinement`.
//
// Main thread only. The router lives in a shared_ptr (make()); its tasks hold it weakly.
class SuggestionEngineRouter final : public SuggestionGenerating,
                                     public SpeculativePromptPrefilling,
                                     public std::enable_shared_from_this<SuggestionEngineRouter> {
public:
    using Engine = std::shared_ptr<SuggestionGenerating>;
    // Whether an API key is stored for the provider; synchronous, on the main thread.
    using CredentialAvailabilityProvider = std::function<bool(CloudSuggestionProvider)>;
    using RefinementHandler = std::function<foundation::Task<void>(HybridSuggestionRefinement)>;

    struct Engines {
        Engine foundationModel;
        Engine llama;
        Engine openAICloud;
        Engine anthropicCloud;
        Engine grokCloud;
    };

    // How long a hosted refinement may take from the start of its attempt.
    static constexpr double hybridRefinementBudgetSeconds = 1.4;

    static std::shared_ptr<SuggestionEngineRouter> make(
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings, Engines engines,
        CredentialAvailabilityProvider cloudCredentialAvailabilityProvider,
        CloudCredentialAvailabilityCache cloudCredentialAvailabilityCache = CloudCredentialAvailabilityCache());

    SuggestionEngineRouter(const SuggestionEngineRouter&) = delete;
    SuggestionEngineRouter& operator=(const SuggestionEngineRouter&) = delete;

    // The selected engine's result, or its error unchanged; see the class comment for the
    // on-device fallback and the hybrid generation.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    // The same routing, handing `onPartial` to the target; the hybrid generation never calls it.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;
    // Resets the five engines one after another (on-device, local, OpenAI, Anthropic, Grok),
    // then ends the current hybrid attempt, so that nothing pending is delivered, and forgets
    // the credential answers.
    foundation::Task<void> resetCachedState() override;
    // Reaches a prefilling local engine only while the local or the hybrid engine is selected.
    foundation::Task<void> prefill(SuggestionRequest request) override;
    // Reaches a prefilling local engine whatever is selected.
    foundation::Task<void> cancelPrefill() override;

    // Called with each refinement delivered; may be replaced at any time. None at first.
    RefinementHandler onHybridRefinement;

    const Engines& engines() const { return engines_; }

    // --- State, for inspection --------------------------------------------------------------

    const std::optional<foundation::Task<void>>& hybridRefinementTask() const { return hybridRefinementTask_; }
    const std::optional<foundation::Task<SuggestionResult>>& hybridCloudAttemptTask() const
    {
        return hybridCloudAttemptTask_;
    }
    uint64_t hybridAttemptSequence() const { return hybridAttemptSequence_; }
    const CloudCredentialAvailabilityCache& cloudCredentialAvailabilityCache() const
    {
        return cloudCredentialAvailabilityCache_;
    }

private:
    // One hybrid attempt: the hosted provider asked and its task, and the sequence number the
    // attempt owns; it is current while that number is the router's.
    struct HybridCloudAttempt {
        CloudSuggestionProvider provider = CloudSuggestionProvider::openAI;
        foundation::WallTime startedAt{};
        foundation::Task<SuggestionResult> task;
        uint64_t attemptID = 0;
    };

    SuggestionEngineRouter(std::shared_ptr<SuggestionSettingsModel> suggestionSettings, Engines engines,
                           CredentialAvailabilityProvider cloudCredentialAvailabilityProvider,
                           CloudCredentialAvailabilityCache cloudCredentialAvailabilityCache);

    static foundation::Task<SuggestionResult> route(std::weak_ptr<SuggestionEngineRouter> weak,
                                                    SuggestionRequest request, std::optional<PartialHandler> onPartial);
    static foundation::Task<SuggestionResult> fallBackToLocalEngine(Engine llama, SuggestionRequest request,
                                                                    std::optional<PartialHandler> onPartial,
                                                                    std::string foundationModelMessage);
    static foundation::Task<SuggestionResult> generateHybrid(std::weak_ptr<SuggestionEngineRouter> weak,
                                                             SuggestionRequest request);
    std::optional<HybridCloudAttempt> startHybridCloudAttempt(const SuggestionRequest& request);
    bool isCloudCredentialAvailable(CloudSuggestionProvider provider);
    static foundation::Task<void> deliverHybridRefinement(std::weak_ptr<SuggestionEngineRouter> weak,
                                                          HybridCloudAttempt attempt, SuggestionResult localResult,
                                                          SuggestionRequest request);
    static foundation::Task<void> reset(std::weak_ptr<SuggestionEngineRouter> weak, Engines engines);
    static foundation::Task<void> runPrefill(std::weak_ptr<SuggestionEngineRouter> weak, SuggestionRequest request);
    static foundation::Task<void> runCancelPrefill(Engine llama);
    // Cancels both hybrid tasks and forgets them.
    void cancelHybridTasks();

    const std::shared_ptr<SuggestionSettingsModel> suggestionSettings_;
    const Engines engines_;
    const CredentialAvailabilityProvider cloudCredentialAvailabilityProvider_;
    std::optional<foundation::Task<void>> hybridRefinementTask_;
    std::optional<foundation::Task<SuggestionResult>> hybridCloudAttemptTask_;
    uint64_t hybridAttemptSequence_ = 0;
    CloudCredentialAvailabilityCache cloudCredentialAvailabilityCache_;
};

}  // namespace quillora
