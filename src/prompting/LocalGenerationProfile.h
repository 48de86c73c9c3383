#pragma once

// How the local model is asked to continue a field: the generation profile that a context
// mode and the text after the caret call for, the instruction line that names it in the
// prompt, and the split of the text before the caret at the word being typed. Pure; any
// thread.

#include <array>
#include <optional>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "core/RawValueEnum.h"
#include "core/SuggestionContextMode.h"
#include "prompting/TrailingWordSplit.h"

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

}  // namespace quillora
