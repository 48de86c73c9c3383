#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The language a continuation should be written in; stored by its case name.
enum class SuggestionLanguagePreference {
    automatic,
    english,
    arabic,
    french,
    spanish,
    german,
    italian,
    portuguese,
    dutch,
    danish,
    norwegian,
    swedish,
    turkish,
    chineseSimplified,
    chineseTraditional,
    japanese,
    korean,
    vietnamese,
    hinglish,
};

template <>
inline constexpr std::array<SuggestionLanguagePreference, 19> allCases<SuggestionLanguagePreference>{
    SuggestionLanguagePreference::automatic,
    SuggestionLanguagePreference::english,
    SuggestionLanguagePreference::arabic,
    SuggestionLanguagePreference::french,
    SuggestionLanguagePreference::spanish,
    SuggestionLanguagePreference::german,
    SuggestionLanguagePreference::italian,
    SuggestionLanguagePreference::portuguese,
    SuggestionLanguagePreference::dutch,
    SuggestionLanguagePreference::danish,
    SuggestionLanguagePreference::norwegian,
    SuggestionLanguagePreference::swedish,
    SuggestionLanguagePreference::turkish,
    SuggestionLanguagePreference::chineseSimplified,
    SuggestionLanguagePreference::chineseTraditional,
    SuggestionLanguagePreference::japanese,
    SuggestionLanguagePreference::korean,
    SuggestionLanguagePreference::vietnamese,
    SuggestionLanguagePreference::hinglish,
};

constexpr std::string_view toRawValue(SuggestionLanguagePreference preference)
{
    switch (preference) {
    case SuggestionLanguagePreference::automatic: return "automatic";
    case SuggestionLanguagePreference::english: return "english";
    case SuggestionLanguagePreference::arabic: return "arabic";
    case SuggestionLanguagePreference::french: return "french";
    case SuggestionLanguagePreference::spanish: return "spanish";
    case SuggestionLanguagePreference::german: return "german";
    case SuggestionLanguagePreference::italian: return "italian";
    case SuggestionLanguagePreference::portuguese: return "portuguese";
    case SuggestionLanguagePreference::dutch: return "dutch";
    case SuggestionLanguagePreference::danish: return "danish";
    case SuggestionLanguagePreference::norwegian: return "norwegian";
    case SuggestionLanguagePreference::swedish: return "swedish";
    case SuggestionLanguagePreference::turkish: return "turkish";
    case SuggestionLanguagePreference::chineseSimplified: return "chineseSimplified";
    case SuggestionLanguagePreference::chineseTraditional: return "chineseTraditional";
    case SuggestionLanguagePreference::japanese: return "japanese";
    case SuggestionLanguagePreference::korean: return "korean";
    case SuggestionLanguagePreference::vietnamese: return "vietnamese";
    case SuggestionLanguagePreference::hinglish: return "hinglish";
    }
    return {};
}

// The label of the language picker, such as "Chinese (Simplified)".
std::string_view displayName(SuggestionLanguagePreference preference);
// The language sentence every prompt carries.
std::string promptInstruction(SuggestionLanguagePreference preference);

}  // namespace quillora
