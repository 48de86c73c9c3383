#include "core/SuggestionClientError.h"

#include <utility>

namespace quillora {

SuggestionClientError::SuggestionClientError(Kind kind, std::string message) : kind_(kind), message_(std::move(message))
{
}

SuggestionClientError SuggestionClientError::unavailable(std::string message)
{
    return {Kind::unavailable, std::move(message)};
}

SuggestionClientError SuggestionClientError::unsupportedLanguageOrLocale(std::string message)
{
    return {Kind::unsupportedLanguageOrLocale, std::move(message)};
}

SuggestionClientError SuggestionClientError::generationFailed(std::string message)
{
    return {Kind::generationFailed, std::move(message)};
}

SuggestionClientError SuggestionClientError::cancelled() { return {Kind::cancelled, "Generation was cancelled."}; }

}  // namespace quillora
