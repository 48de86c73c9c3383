#include "prompting/PromptTextHelpers.h"

#include "foundation/Text.h"
#include "platform/Locale.h"
#include "text/LanguageHelpers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace quillora {

namespace text = foundation::text;

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string result;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            result += '\n';
        }
        result += lines[index];
    }
    return result;
}

std::string promptApplicationName(std::string_view applicationName, bool omitsEnvironmentContext)
{
    return std::string(omitsEnvironmentContext ? "Focused editor" : applicationName);
}

std::string contextModePromptLine(SuggestionContextMode mode)
{
    return "Context mode: " + std::string(displayName(mode)) + ". " + std::string(promptInstruction(mode));
}

std::string languageInstructionPromptLine(SuggestionLanguagePreference preference,
                                          const std::optional<std::string>& detectedLanguageCode)
{
    std::string line = promptInstruction(preference);
    const bool expectsEnglish =
        preference == SuggestionLanguagePreference::english ||
        (preference == SuggestionLanguagePreference::automatic &&
         (!isPresent(detectedLanguageCode) || text::lowercased(*detectedLanguageCode).starts_with("en")));
    if (expectsEnglish) {
        if (const auto variant = englishVariantDisplayName(platform::Locale::current())) {
            line += " For English text, prefer " + *variant + " spelling conventions.";
        }
    }
    return line;
}

std::optional<std::string> detectedLanguageHintPromptLine(SuggestionLanguagePreference preference,
                                                          const std::optional<std::string>& detectedLanguageCode)
{
    if (preference != SuggestionLanguagePreference::automatic || !isPresent(detectedLanguageCode)) {
        return std::nullopt;
    }
    return "Detected writing language hint: " + *detectedLanguageCode + ". Match it when the surrounding text agrees.";
}

bool containsEndOfTurnMarker(std::string_view text)
{
    static constexpr std::array<std::string_view, 6> markers = {
        "<|im_end|>", "<|endoftext|>", "<|end_of_text|>", "<|end|>", "<end_of_turn>", "<|eot_id|>",
    };
    if (text.find('<') == std::string_view::npos) {
        return false;
    }
    return std::any_of(markers.begin(), markers.end(),
                       [text](std::string_view marker) { return text.find(marker) != std::string_view::npos; });
}

bool isUppercaseLetterCharacter(std::string_view character)
{
    return text::isLetterCharacter(character) && text::uppercased(character) == character &&
           text::lowercased(character) != character;
}

bool endsWithMidSentenceCapitalizedWord(std::string_view text)
{
    const std::vector<std::string_view> characters = text::characters(text);
    const auto lastWhitespace = std::find_if(characters.rbegin(), characters.rend(), text::isWhitespaceCharacter);
    // The word runs from just after the last whitespace character to the end.
    const auto wordBegin = lastWhitespace.base();
    const std::span<const std::string_view> word(wordBegin, characters.end());
    if (word.size() < 2 || !std::all_of(word.begin(), word.end(), text::isLetterCharacter) ||
        !isUppercaseLetterCharacter(word.front()) ||
        std::all_of(word.begin(), word.end(), isUppercaseLetterCharacter)) {
        return false;
    }
    const std::span<const std::string_view> before(characters.begin(), wordBegin);
    const auto lastVisible = std::find_if_not(before.rbegin(), before.rend(), text::isWhitespaceCharacter);
    if (lastVisible == before.rend()) {
        return false;
    }
    return *lastVisible != "." && *lastVisible != "!" && *lastVisible != "?";
}

}  // namespace quillora
