#pragma once

#include <string>

#include "core/SuggestionGenerating.h"

namespace quillora {

// Stands in for the on-device engine where the system has no on-device model: every request
// fails with `unavailable` and the message it was built with (the availability service's
// message of that moment). Main thread only.
class UnavailableSuggestionEngine final : public SuggestionGenerating {
public:
    explicit UnavailableSuggestionEngine(std::string message);

    const std::string& message() const { return message_; }

    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;
    // Fails like generate without calling `onPartial`.
    foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override;

private:
    static foundation::Task<SuggestionResult> fail(std::string message);

    const std::string message_;
};

}  // namespace quillora
