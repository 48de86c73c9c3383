#pragma once

#include <exception>
#include <memory>
#include <string>

#include "core/SuggestionClientError.h"
#include "core/SuggestionGenerating.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "platform/OnDeviceLanguageModel.h"

namespace quillora {

// Suggestions from the system's on-device model: each request refreshes and republishes the
// availability, opens a new session with the instruction prompts, and cleans the response
// with the output sanitizer. Nothing is kept between requests. Every failure leaves as a
// SuggestionClientError; `unsupportedLanguageOrLocale` is the one the router answers with the
// local engine. Main thread only.
class FoundationModelSuggestionEngine final : public SuggestionGenerating {
public:
    explicit FoundationModelSuggestionEngine(std::shared_ptr<FoundationModelAvailabilityService> availabilityService);

    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    // Reads the response as it grows and hands each non-empty cleaned snapshot to `onPartial`;
    // a false answer ends the response early with that snapshot's text as the result.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;

    // Greedy up to a temperature of 0.15, otherwise top-k with k at least 1; the request's
    // temperature either way, and at least one response token.
    static platform::OnDeviceGenerationOptions generationOptions(const SuggestionRequest& request);
    // The error thrown for a generation error of the model.
    static SuggestionClientError message(const platform::OnDeviceGenerationError& error);
    // The error thrown for any error raised while the model answers: cancellations become
    // `cancelled`, generation errors as message() says, a SuggestionClientError stays, anything
    // else becomes `generationFailed` with its redacted description.
    static SuggestionClientError clientError(const std::exception_ptr& error);

private:
    struct Prepared;

    static Prepared prepare(const std::shared_ptr<FoundationModelAvailabilityService>& availabilityService,
                            const SuggestionRequest& request);
    static foundation::Task<SuggestionResult> respond(std::shared_ptr<FoundationModelAvailabilityService> service,
                                                      SuggestionRequest request);
    static foundation::Task<SuggestionResult> stream(std::shared_ptr<FoundationModelAvailabilityService> service,
                                                     SuggestionRequest request, PartialHandler onPartial);
    static foundation::Task<SuggestionResult> mappingErrors(foundation::Task<SuggestionResult> work);

    const std::shared_ptr<FoundationModelAvailabilityService> availabilityService_;
};

}  // namespace quillora
