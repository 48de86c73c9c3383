#include "engines/UnavailableSuggestionEngine.h"

#include <utility>

#include "core/SuggestionClientError.h"

namespace quillora {

UnavailableSuggestionEngine::UnavailableSuggestionEngine(std::string message) : message_(std::move(message)) {}

foundation::Task<SuggestionResult> UnavailableSuggestionEngine::generate(SuggestionRequest) { return fail(message_); }

foundation::Task<SuggestionResult> UnavailableSuggestionEngine::generate(SuggestionRequest, PartialHandler)
{
    return fail(message_);
}

foundation::Task<SuggestionResult> UnavailableSuggestionEngine::fail(std::string message)
{
    throw SuggestionClientError::unavailable(std::move(message));
    co_return SuggestionResult{};
}

}  // namespace quillora
