#include "output/LocalGenerationTextRules.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "foundation/Text.h"
#include "prompting/SuggestionEligibility.h"

namespace quillora {

namespace text = foundation::text;

namespace {

LocalGenerationCharacterSet composedSet(std::initializer_list<std::string_view> members)
{
    LocalGenerationCharacterSet set;
    for (const std::string_view member : members) {
        set.insert(text::toNFC(member));
    }
    return set;
}

// A letter, or one of the apostrophes and the hyphen that join the parts of a word.
bool isWordPieceCharacter(std::string_view character)
{
    return text::isLetterCharacter(character) || character == "'" || character == "\u2019" || character == "-";
}

bool isWordJoiner(char32_t scalar) { return scalar == U'\'' || scalar == U'\u2019' || scalar == U'-'; }

ScriptClass lastAlphanumericScriptClass(std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    const auto last = std::find_if(scalars.rbegin(), scalars.rend(), text::isAlphanumeric);
    return last == scalars.rend() ? ScriptClass::notAlphanumeric : scriptClass(*last);
}

// Four or more equal characters in a row, of the repeatable punctuation.
bool hasRepeatedPunctuationRun(const std::vector<std::string_view>& characters)
{
    size_t run = 0;
    for (size_t index = 0; index < characters.size(); ++index) {
        if (!containsCharacter(repeatablePunctuationCharacters(), characters[index])) {
            run = 0;
        } else {
            run = index > 0 && characters[index] == characters[index - 1] ? run + 1 : 1;
        }
        if (run >= 4) {
            return true;
        }
    }
    return false;
}

// The word the text before the caret ends in: letters with inner apostrophes and hyphens.
std::string trailingWord(const std::vector<std::string_view>& characters)
{
    const auto start = std::find_if_not(characters.rbegin(), characters.rend(), isWordPieceCharacter).base();
    std::string word;
    for (auto character = start; character != characters.end(); ++character) {
        word += *character;
    }
    return text::trim(word, isWordJoiner);
}

}  // namespace

ScriptClass scriptClass(char32_t scalar)
{
    if (!text::isAlphanumeric(scalar)) {
        return ScriptClass::notAlphanumeric;
    }
    if ((scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF) ||
        (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x3040 && scalar <= 0x30FF) ||
        (scalar >= 0xAC00 && scalar <= 0xD7AF)) {
        return ScriptClass::cjk;
    }
    if ((scalar >= U'A' && scalar <= U'Z') || (scalar >= U'a' && scalar <= U'z') ||
        (scalar >= 0x00C0 && scalar <= 0x024F) || (scalar >= 0x1E00 && scalar <= 0x1EFF)) {
        return ScriptClass::latin;
    }
    return ScriptClass::otherAlphanumeric;
}

const LocalGenerationCharacterSet& repeatablePunctuationCharacters()
{
    static const LocalGenerationCharacterSet set = composedSet({".", ",", "!", "?", ";", ":", "-"});
    return set;
}

const LocalGenerationCharacterSet& boundaryPunctuationCharacters()
{
    static const LocalGenerationCharacterSet set =
        composedSet({".",      ",", "!", "?", ";", ":",      "'",      "\"",     "\u2019", "\u201D",
                     "\u201C", ")", "]", "}", "-", "\u2013", "\u2014", "\u2026", "/",      "%"});
    return set;
}

const LocalGenerationCharacterSet& trailingCloserCharacters()
{
    static const LocalGenerationCharacterSet set =
        composedSet({" ", "\n", "\t", "\u00A0", "\u3000", "\"", "'", "\u201D", "\u2019", ")", "]", "}", "\uFF09",
                     "\uFF3D", "\u300D", "\u300F"});
    return set;
}

const LocalGenerationCharacterSet& sentenceTerminatorCharacters()
{
    static const LocalGenerationCharacterSet set =
        composedSet({"?", "!", "\u2026", "\u3002", "\uFF01", "\uFF1F", "\uFF0E", "\uFF61", "\u0964", "\u0965", "\u06D4",
                     "\u061F", "\u0589", "\u1362", "\u104A", "\u104B", "\u037E"});
    return set;
}

const std::set<std::string, std::less<>>& sentenceAbbreviations()
{
    static const std::set<std::string, std::less<>> abbreviations{
        "mr",   "mrs",  "ms",   "dr",  "prof", "sr",   "jr",     "st",  "vs",  "etc",  "e.g",   "i.e", "a.m",    "p.m",
        "u.s",  "u.k",  "no",   "vol", "fig",  "al",   "inc",    "ltd", "co",  "corp", "dept",  "est", "approx", "appt",
        "min",  "max",  "jan",  "feb", "mar",  "apr",  "jun",    "jul", "aug", "sep",  "sept",  "oct", "nov",    "dec",
        "mon",  "tue",  "wed",  "thu", "fri",  "sat",  "sun",    "z.b", "u.a", "d.h",  "u.s.w", "usw", "bzw",    "ggf",
        "evtl", "inkl", "geb",  "ca",  "nr",   "p.ex", "c.-a-d", "cf",  "env", "mme",  "mlle",  "m",   "av",     "bd",
        "ste",  "sra",  "srta", "ud",  "uds",  "num",  "pag",    "ej",  "sig", "dott", "egr",
    };
    return abbreviations;
}

bool containsCharacter(const LocalGenerationCharacterSet& set, std::string_view character)
{
    // A lone ASCII byte is its own composed form; anything longer may compose differently.
    return character.size() == 1 ? set.contains(character) : set.contains(text::toNFC(character));
}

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

size_t alphanumericScalarCount(size_t startCount, std::string_view value)
{
    const std::u32string scalars = text::scalars(value);
    return startCount + static_cast<size_t>(std::count_if(scalars.begin(), scalars.end(), text::isAlphanumeric));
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
    if (before.empty() || text::isWhitespaceCharacter(before.back()) ||
        lastAlphanumericScriptClass(precedingText) != ScriptClass::cjk) {
        return false;
    }
    const std::u32string scalars = text::scalars(value);
    const auto first = std::find_if(scalars.begin(), scalars.end(), text::isAlphanumeric);
    return first != scalars.end() && scriptClass(*first) == ScriptClass::latin;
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
    if (hasRepeatedPunctuationRun(characters)) {
        return true;
    }
    if (trailingWord(text::characters(precedingText)).empty()) {
        return false;
    }
    const auto headEnd = std::find_if_not(characters.begin(), characters.end(), isWordPieceCharacter);
    if (headEnd == characters.begin() || headEnd == characters.end()) {
        return false;
    }
    const std::string_view next = *headEnd;
    if (text::isLetterCharacter(next) || text::isNumericCharacter(next) || text::isWhitespaceCharacter(next)) {
        return false;
    }
    return !containsCharacter(boundaryPunctuationCharacters(), next);
}

}  // namespace quillora
