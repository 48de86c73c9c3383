#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SuggestionContextMode.h"
#include "core/SuggestionLanguagePreference.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

// Everything the prompt builder renders one prompt from.
struct QuilloraPromptInputs {
    // The text before and after the caret, as cut for the request.
    std::string prefixText;
    std::string suffixText;
    // The focused application's name, or a generic editor name when the policy omits it.
    std::string applicationName;
    // The length instruction of the word-count preset, such as "Return only the next 7 to 12 words."
    std::string completionLengthInstruction;
    SuggestionContextMode contextMode = SuggestionContextMode::generalWriting;
    SuggestionLanguagePreference writingLanguagePreference = SuggestionLanguagePreference::automatic;
    std::optional<std::string> detectedLanguageCode;
    std::optional<std::string> localGenerationHint;
    std::optional<std::string> userName;
    std::optional<std::string> clipboardContext;
    std::optional<std::string> personalizationContext;
    // Recent texts from the writing history; empty when the history is off.
    std::vector<std::string> previousUserInputs;
    // As stored in the settings; the builder sanitizes them.
    std::vector<std::string> writingStyleRules;
    std::optional<std::string> applicationProfileContext;
    std::optional<std::string> visualContextSummary;
    // Only its customInstructions are read.
    CompletionCompatibilityPolicy compatibilityPolicy;
    // The requested prompt budget in approximate tokens.
    int64_t maxPromptTokens = 0;

    bool operator==(const QuilloraPromptInputs&) const = default;
};

}  // namespace quillora
