#pragma once

#include <string_view>

namespace quillora {

// Why accepted text is not written into the field. The accept path records the message as
// the inserter's last error.
enum class SuggestionInsertionPlanningError {
    empty,
    unsafeReplacementCharacter,
    unsafeControlCharacter,
};

constexpr std::string_view message(SuggestionInsertionPlanningError error)
{
    switch (error) {
    case SuggestionInsertionPlanningError::empty: return "Suggestion was empty.";
    case SuggestionInsertionPlanningError::unsafeReplacementCharacter:
        return "Suggestion contained invalid replacement text.";
    case SuggestionInsertionPlanningError::unsafeControlCharacter:
        return "Suggestion contained unsupported control characters.";
    }
    return {};
}

}  // namespace quillora
