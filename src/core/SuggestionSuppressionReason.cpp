#include "core/SuggestionSuppressionReason.h"

namespace quillora {

std::string_view diagnosticMessage(SuggestionSuppressionReason reason)
{
    // Two pairs read alike on purpose and stay distinct: the trailing-text and after-cursor
    // duplicates, and the two confidence floors.
    switch (reason) {
    case SuggestionSuppressionReason::emptyAfterNormalization: return "empty after normalization";
    case SuggestionSuppressionReason::unsafeInlineScalar: return "unsafe inline scalar";
    case SuggestionSuppressionReason::punctuationOnly: return "no alphanumeric content";
    case SuggestionSuppressionReason::duplicatesTrailingText: return "duplicate of text after the caret";
    case SuggestionSuppressionReason::displayWidthExceeded: return "display width exceeded";
    case SuggestionSuppressionReason::scriptDirectionMismatch: return "script direction mismatch";
    case SuggestionSuppressionReason::scriptMismatch: return "script mismatch";
    case SuggestionSuppressionReason::insertionUnsafe: return "unsafe insertion text";
    case SuggestionSuppressionReason::secureFieldExcluded: return "secure field excluded";
    case SuggestionSuppressionReason::completionsDisabled: return "completions disabled for this field";
    case SuggestionSuppressionReason::midLineCompletionDisabled: return "mid-line completion disabled";
    case SuggestionSuppressionReason::tabAcceptanceDisabled: return "tab acceptance disabled for this field";
    case SuggestionSuppressionReason::requiredPrefixNotSatisfied: return "required prefix not satisfied";
    case SuggestionSuppressionReason::duplicatesAfterCursor: return "duplicates text after the caret";
    case SuggestionSuppressionReason::currentWordLooksLikeTypo: return "current word looks like a typo";
    case SuggestionSuppressionReason::currentWordHasNoValidCompletion: return "current word has no valid completion";
    case SuggestionSuppressionReason::lowConfidence: return "model confidence below floor";
    case SuggestionSuppressionReason::lowConfidenceMidLine:
        return "mid-line completion not short and high-confidence enough";
    case SuggestionSuppressionReason::junkCharacterRun: return "repeated punctuation/symbol run";
    case SuggestionSuppressionReason::leadingWordMisspelling: return "completion starts with a correctable misspelling";
    }
    return {};
}

}  // namespace quillora
