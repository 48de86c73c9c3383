#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/FocusedInputContext.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionLanguagePreference.h"

namespace quillora {

// What an engine receives for one suggestion.
struct SuggestionRequest {
    // The field the request continues.
    FocusedInputContext context{};
    // The text before the caret that the engine continues, cut from the context's text, as
    // the field holds it: for matching generated text against the field, never for a prompt.
    std::string prefixText{};
    // The text after the caret that the engine may bridge into, as the field holds it (for
    // matching only, like prefixText).
    std::string suffixText{};
    // The same two texts as every prompt and instruction text must show them: with every
    // credential replaced by "redacted credential". Prompt builders (instruction texts,
    // plain and fill-in-the-middle prompts) take these, never prefixText or suffixText.
    std::string promptPrefixText{};
    std::string promptSuffixText{};
    // The rendered prompt, for engines that take one (built from the redacted texts).
    std::string prompt{};
    // The generation of the request's context; the result carries it back.
    uint64_t generation = 0;
    int64_t maxPredictionTokens = 0;
    double temperature = 0;
    int64_t topK = 0;
    double topP = 0;
    double minP = 0;
    double repetitionPenalty = 0;
    // Absent: no fixed seed.
    std::optional<uint32_t> randomSeed{};
    int64_t maxSuffixCharacters = 0;
    // The sentence that tells the model how long the continuation may be.
    std::string completionLengthInstruction{};
    SuggestionLanguagePreference writingLanguagePreference = SuggestionLanguagePreference::automatic;
    // The language detected in the text.
    std::optional<std::string> detectedLanguageCode{};
    SuggestionContextMode contextMode = SuggestionContextMode::generalWriting;
    std::optional<std::string> userName{};
    std::optional<std::string> clipboardContext{};
    std::optional<std::string> personalizationContext{};
    // Sanitized, at most 10.
    std::vector<std::string> writingStyleRules{};
    std::optional<std::string> applicationProfileContext{};
    // The screen-context excerpt.
    std::optional<std::string> visualContextSummary{};
    // Personal terms recognized in the text.
    std::set<std::string> recognizedPersonalTerms{};
    // The continuation may contain line breaks.
    bool allowsMultilineSuggestion = false;

    bool operator==(const SuggestionRequest&) const = default;
};

}  // namespace quillora
