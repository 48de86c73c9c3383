#include "local_models/LocalGenerationTextRules.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"
#include "prompting/SuggestionEligibility.h"

namespace quillora {

namespace text = foundation::text;

namespace {

enum class ScriptClass { latin, cjk, other, neutral };

ScriptClass scriptClass(char32_t scalar)
{
    if (!text::isAlphanumeric(scalar)) {
        return ScriptClass::neutral;
    }
    if ((scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
        (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
        (scalar >= 0xAC00 && scalar <= 0xD7AF)) {
        return ScriptClass::cjk;
    }
    if ((scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z') ||
        (scalar >= 0x00C0 && scalar <= 0x024F) || (scalar >= 0x1E00 && scalar <= 0x1EFF)) {
        return ScriptClass::latin;
    }
    return ScriptClass::other;
}

bool isLetterScalar(char32_t scalar) { return text::isLetter(scalar) || text::isMark(scalar); }

bool isWordJoiner(char32_t scalar) { return scalar == U'\'' || scalar == U'\u2019' || scalar == U'-'; }

// The first scalar of one character ("" gives a blank, which no test below accepts).
char32_t leadScalar(std::string_view character) { return text::firstScalar(character).value_or(U' '); }

bool holdsRunOfFourPunctuation(const std::vector<std::string_view>& characters)
{
    static constexpr std::u32string_view marks = U".,!?;:-";
    size_t run = 0;
    for (size_t index = 0; index < characters.size(); ++index) {
        const bool isMark = characters[index].size() == 1 &&
                            marks.find(static_cast<char32_t>(characters[index][0])) != std::u32string_view::npos;
        run = !isMark ? 0 : (index > 0 && characters[index] == characters[index - 1] ? run + 1 : 1);
        if (run >= 4) {
            return true;
        }
    }
    return false;
}

// The word the text before the caret ends in: letters with inner apostrophes and hyphens.
std::string trailingWord(std::string_view precedingText)
{
    const std::u32string scalars = text::scalars(precedingText);
    size_t start = scalars.size();
    while (start > 0 && (isLetterScalar(scalars[start - 1]) || isWordJoiner(scalars[start - 1]))) {
        --start;
    }
    return text::trim(text::fromScalars(std::u32string_view(scalars).substr(start)), isWordJoiner);
}

}  // namespace

std::string lowercasedAlphanumericFold(std::string_view value) { return alphanumericsOnly(text::lowercased(value)); }

std::string leadingAlphanumericRun(std::string_view value)
{
    std::string run;
    for (const char32_t scalar : text::scalars(value)) {
        if (!text::isAlphanumeric(scalar)) {
            break;
        }
        text::appendScalar(run, scalar);
    }
    return run;
}

bool startsLatinAfterCJKText(std::string_view value, std::string_view precedingText, SuggestionContextMode contextMode)
{
    switch (contextMode) {
    case SuggestionContextMode::codeEditor:
    case SuggestionContextMode::codeEditorSidebarChat:
    case SuggestionContextMode::terminalAIPrompt:
    case SuggestionContextMode::aiPrompt:
    case SuggestionContextMode::multilingualCodeSwitching: return false;
    default: break;
    }
    const std::vector<std::string_view> before = text::characters(precedingText);
    if (before.empty() || text::isWhitespaceCharacter(before.back())) {
        return false;
    }
    const std::u32string beforeScalars = text::scalars(precedingText);
    const auto lastAlphanumeric = std::find_if(beforeScalars.rbegin(), beforeScalars.rend(), text::isAlphanumeric);
    if (lastAlphanumeric == beforeScalars.rend() || scriptClass(*lastAlphanumeric) != ScriptClass::cjk) {
        return false;
    }
    for (const char32_t scalar : text::scalars(value)) {
        const ScriptClass found = scriptClass(scalar);
        if (found != ScriptClass::neutral) {
            return found == ScriptClass::latin;
        }
    }
    return false;
}

bool joinsWordAcrossApostropheOrHyphen(std::string_view value, std::string_view precedingText,
                                       SuggestionContextMode contextMode)
{
    if (contextMode == SuggestionContextMode::codeEditor ||
        contextMode == SuggestionContextMode::codeEditorSidebarChat ||
        contextMode == SuggestionContextMode::terminalAIPrompt || value.empty()) {
        return false;
    }
    const std::vector<std::string_view> characters = text::characters(value);
    if (holdsRunOfFourPunctuation(characters)) {
        return true;
    }
    if (trailingWord(precedingText).empty()) {
        return false;
    }
    size_t headLength = 0;
    while (headLength < characters.size() &&
           (isLetterScalar(leadScalar(characters[headLength])) || isWordJoiner(leadScalar(characters[headLength])))) {
        ++headLength;
    }
    if (headLength == 0 || headLength == characters.size()) {
        return false;
    }
    const std::string_view next = characters[headLength];
    const char32_t scalar = leadScalar(next);
    if (isLetterScalar(scalar) || text::isNumber(scalar) || text::isWhitespaceCharacter(next)) {
        return false;
    }
    static constexpr std::u32string_view allowed = U".,!?;:'\"\u2019\u201D\u201C)]}-\u2013\u2014\u2026/%";
    return allowed.find(scalar) == std::u32string_view::npos;
}

}  // namespace quillora
