#pragma once

// How the local model is asked to continue a field: the generation profile that a context
// mode and the text after the caret call for, the instruction line that names it in the
// prompt, the split of the text before the caret at the word being typed, the sampling
// bounds of each profile and the decoding options of one request. Pure; any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "core/RawValueEnum.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionRequest.h"
#include "focus/CaretWordHelpers.h"
#include "local_models/LlamaGenerationOptions.h"

namespace quillora {

// Stored by its case name.
enum class LocalGenerationProfile {
    plainContinuation,
    fillInMiddle,
    codeLike,
};

template <>
inline constexpr std::array<LocalGenerationProfile, 3> allCases<LocalGenerationProfile>{
    LocalGenerationProfile::plainContinuation,
    LocalGenerationProfile::fillInMiddle,
    LocalGenerationProfile::codeLike,
};

constexpr std::string_view toRawValue(LocalGenerationProfile profile)
{
    switch (profile) {
    case LocalGenerationProfile::plainContinuation: return "plainContinuation";
    case LocalGenerationProfile::fillInMiddle: return "fillInMiddle";
    case LocalGenerationProfile::codeLike: return "codeLike";
    }
    return {};
}

// fillInMiddle when mid-line completion is allowed and the text after the caret is not blank;
// otherwise codeLike for a code-like mode and plainContinuation for the others.
LocalGenerationProfile localGenerationProfile(SuggestionContextMode contextMode, std::string_view suffixText,
                                              bool allowsMidlineCompletion);

// The one sentence that names the profile in the prompt.
std::string_view localGenerationInstruction(SuggestionContextMode contextMode, std::string_view suffixText,
                                            bool allowsMidlineCompletion);

// The text before the caret cut in front of the word being typed (splitTrailingWord), so
// that the model may complete the word; none when the text after the caret is not blank,
// the word holds a number, or the mode is code-like.
std::optional<TrailingWordSplit> caretWordSplit(const FocusedInputContext& context, SuggestionContextMode contextMode,
                                                std::string_view suffixText);

// What the local generation of one request must respect: its profile, and the request's
// sampling values held within the profile's bounds.
struct LocalGenerationPolicy {
    LocalGenerationProfile profile = LocalGenerationProfile::plainContinuation;
    // The n-gram size the continuation may not repeat: 2 for prose, 3 for code and bridges.
    int64_t noRepeatNGramSize = 2;
    // The text the generated continuation must begin with; none when nothing is required.
    std::optional<std::string> requiredPrefix{};
    double temperature = 0;
    int64_t topK = 0;
    double topP = 0;
    double repetitionPenalty = 0;

    bool operator==(const LocalGenerationPolicy&) const = default;
};

// The identifier-like run the text ends with (letters, numbers, "_", "-" and the ASCII
// apostrophe), when it has 2 to 24 characters; none otherwise.
std::optional<std::string> trailingIdentifierToken(std::string_view text);

// What the continuation must begin with: the tail of the caret-word split (the whitespace
// and the partial word) when there is one; otherwise, unless the text before the caret is
// empty or ends in whitespace or an opening bracket, its trailing identifier token.
std::optional<std::string> localRequiredPrefix(const SuggestionRequest& request);

// The field's compatibility policy decides whether the text after the caret may be bridged;
// the profile then bounds the request's sampling values: a bridge or code is sampled
// colder, narrower and with a firmer repetition penalty than prose, whose values pass as
// they are.
LocalGenerationPolicy localGenerationPolicy(const SuggestionRequest& request);

// The decoding options of one request under the policy derived from it. The token budget is
// the request's, scaled for its language, doubled up to 120 when the suggestion may span
// lines, plus 1 or 2 tokens to finish the word being typed. A fill-in-the-middle context
// carries the two sides of the caret with every credential replaced, as every prompt text
// does; the texts before and after the caret stay as the field holds them, for matching.
LlamaGenerationOptions localGenerationParameters(const SuggestionRequest& request, const LocalGenerationPolicy& policy);

}  // namespace quillora
