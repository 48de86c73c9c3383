#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// Why a generated continuation is not shown. Stored and exchanged by its case name; a
// reason's numeric code is its position from 0. "No reason" is an absent optional, not a case.
enum class SuggestionSuppressionReason {
    emptyAfterNormalization,
    unsafeInlineScalar,
    punctuationOnly,
    duplicatesTrailingText,
    displayWidthExceeded,
    scriptDirectionMismatch,
    scriptMismatch,
    insertionUnsafe,
    secureFieldExcluded,
    completionsDisabled,
    midLineCompletionDisabled,
    tabAcceptanceDisabled,
    requiredPrefixNotSatisfied,
    duplicatesAfterCursor,
    currentWordLooksLikeTypo,
    currentWordHasNoValidCompletion,
    lowConfidence,
    lowConfidenceMidLine,
    junkCharacterRun,
    leadingWordMisspelling,
};

template <>
inline constexpr std::array<SuggestionSuppressionReason, 20> allCases<SuggestionSuppressionReason>{
    SuggestionSuppressionReason::emptyAfterNormalization,
    SuggestionSuppressionReason::unsafeInlineScalar,
    SuggestionSuppressionReason::punctuationOnly,
    SuggestionSuppressionReason::duplicatesTrailingText,
    SuggestionSuppressionReason::displayWidthExceeded,
    SuggestionSuppressionReason::scriptDirectionMismatch,
    SuggestionSuppressionReason::scriptMismatch,
    SuggestionSuppressionReason::insertionUnsafe,
    SuggestionSuppressionReason::secureFieldExcluded,
    SuggestionSuppressionReason::completionsDisabled,
    SuggestionSuppressionReason::midLineCompletionDisabled,
    SuggestionSuppressionReason::tabAcceptanceDisabled,
    SuggestionSuppressionReason::requiredPrefixNotSatisfied,
    SuggestionSuppressionReason::duplicatesAfterCursor,
    SuggestionSuppressionReason::currentWordLooksLikeTypo,
    SuggestionSuppressionReason::currentWordHasNoValidCompletion,
    SuggestionSuppressionReason::lowConfidence,
    SuggestionSuppressionReason::lowConfidenceMidLine,
    SuggestionSuppressionReason::junkCharacterRun,
    SuggestionSuppressionReason::leadingWordMisspelling,
};

constexpr std::string_view toRawValue(SuggestionSuppressionReason reason)
{
    switch (reason) {
    case SuggestionSuppressionReason::emptyAfterNormalization: return "emptyAfterNormalization";
    case SuggestionSuppressionReason::unsafeInlineScalar: return "unsafeInlineScalar";
    case SuggestionSuppressionReason::punctuationOnly: return "punctuationOnly";
    case SuggestionSuppressionReason::duplicatesTrailingText: return "duplicatesTrailingText";
    case SuggestionSuppressionReason::displayWidthExceeded: return "displayWidthExceeded";
    case SuggestionSuppressionReason::scriptDirectionMismatch: return "scriptDirectionMismatch";
    case SuggestionSuppressionReason::scriptMismatch: return "scriptMismatch";
    case SuggestionSuppressionReason::insertionUnsafe: return "insertionUnsafe";
    case SuggestionSuppressionReason::secureFieldExcluded: return "secureFieldExcluded";
    case SuggestionSuppressionReason::completionsDisabled: return "completionsDisabled";
    case SuggestionSuppressionReason::midLineCompletionDisabled: return "midLineCompletionDisabled";
    case SuggestionSuppressionReason::tabAcceptanceDisabled: return "tabAcceptanceDisabled";
    case SuggestionSuppressionReason::requiredPrefixNotSatisfied: return "requiredPrefixNotSatisfied";
    case SuggestionSuppressionReason::duplicatesAfterCursor: return "duplicatesAfterCursor";
    case SuggestionSuppressionReason::currentWordLooksLikeTypo: return "currentWordLooksLikeTypo";
    case SuggestionSuppressionReason::currentWordHasNoValidCompletion: return "currentWordHasNoValidCompletion";
    case SuggestionSuppressionReason::lowConfidence: return "lowConfidence";
    case SuggestionSuppressionReason::lowConfidenceMidLine: return "lowConfidenceMidLine";
    case SuggestionSuppressionReason::junkCharacterRun: return "junkCharacterRun";
    case SuggestionSuppressionReason::leadingWordMisspelling: return "leadingWordMisspelling";
    }
    return {};
}

// The fixed lower-case message written into status and diagnostic texts.
std::string_view diagnosticMessage(SuggestionSuppressionReason reason);

}  // namespace quillora
