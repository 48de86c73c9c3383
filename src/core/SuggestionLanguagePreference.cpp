#include "core/SuggestionLanguagePreference.h"

namespace quillora {

std::string_view displayName(SuggestionLanguagePreference preference)
{
    switch (preference) {
    case SuggestionLanguagePreference::automatic: return "Automatic";
    case SuggestionLanguagePreference::english: return "English";
    case SuggestionLanguagePreference::arabic: return "Arabic";
    case SuggestionLanguagePreference::french: return "French";
    case SuggestionLanguagePreference::spanish: return "Spanish";
    case SuggestionLanguagePreference::german: return "German";
    case SuggestionLanguagePreference::italian: return "Italian";
    case SuggestionLanguagePreference::portuguese: return "Portuguese";
    case SuggestionLanguagePreference::dutch: return "Dutch";
    case SuggestionLanguagePreference::danish: return "Danish";
    case SuggestionLanguagePreference::norwegian: return "Norwegian";
    case SuggestionLanguagePreference::swedish: return "Swedish";
    case SuggestionLanguagePreference::turkish: return "Turkish";
    case SuggestionLanguagePreference::chineseSimplified: return "Chinese (Simplified)";
    case SuggestionLanguagePreference::chineseTraditional: return "Chinese (Traditional)";
    case SuggestionLanguagePreference::japanese: return "Japanese";
    case SuggestionLanguagePreference::korean: return "Korean";
    case SuggestionLanguagePreference::vietnamese: return "Vietnamese";
    case SuggestionLanguagePreference::hinglish: return "Hinglish";
    }
    return {};
}

std::string promptInstruction(SuggestionLanguagePreference preference)
{
    switch (preference) {
    case SuggestionLanguagePreference::automatic:
        return "Detect and match the language the user is currently writing in.";
    case SuggestionLanguagePreference::hinglish:
        return "Prefer Hinglish/code-switched Hindi-English when the current text uses it. If the current text is "
               "clearly in another language, match that text instead of translating it.";
    default:
        return "Prefer " + std::string(displayName(preference)) +
               " for the continuation. If the current text is clearly in another language, match that text "
               "instead of translating it.";
    }
}

}  // namespace quillora
