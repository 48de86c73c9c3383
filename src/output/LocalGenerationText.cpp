#include "output/LocalGenerationText.h"
#include "output/LocalGenerationTextRules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// A letter, or the full stop and hyphen inside abbreviations such as "e.g" and "c.-a-d".
bool isAbbreviationCharacter(std::string_view character)
{
    return character == "." || character == "-" || text::isLetterCharacter(character);
}

}  // namespace

Utf8PrefixLength validUTF8PrefixLength(std::span<const uint8_t> bytes)
{
    size_t index = 0;
    while (index < bytes.size()) {
        const uint8_t lead = bytes[index];
        size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return {0, Utf8PrefixStatus::invalid};
        }
        const size_t available = std::min(length, bytes.size() - index);
        for (size_t offset = 1; offset < available; ++offset) {
            if (bytes[index + offset] < 0x80 || bytes[index + offset] > 0xBF) {
                return {0, Utf8PrefixStatus::invalid};
            }
        }
        if (available < length) {
            return {index, Utf8PrefixStatus::incomplete};
        }
        index += length;
    }
    return {bytes.size(), Utf8PrefixStatus::complete};
}

namespace {

// The last sentence end of the text, past its closing characters. `genuine` answers true
// where the text gives no evidence either way, endsWithCompletedSentence false.
bool sentenceEndScan(std::string_view textToTest, bool genuine)
{
    std::vector<std::string_view> characters = text::characters(textToTest);
    while (!characters.empty() && containsCharacter(trailingCloserCharacters(), characters.back())) {
        characters.pop_back();
    }
    if (characters.empty()) {
        return genuine;
    }
    if (containsCharacter(sentenceTerminatorCharacters(), characters.back())) {
        return true;
    }
    if (characters.back() != ".") {
        return genuine;
    }
    characters.pop_back();
    if (characters.empty()) {
        return genuine;
    }
    if (text::isNumericCharacter(characters.back())) {
        return false;
    }
    auto wordStart = std::find_if_not(characters.rbegin(), characters.rend(), isAbbreviationCharacter).base();
    if (wordStart != characters.end() && *wordStart == ".") {
        ++wordStart;
    }
    std::string word;
    for (auto character = wordStart; character != characters.end(); ++character) {
        word += *character;
    }
    if (sentenceAbbreviations().contains(text::lowercased(text::foldingCaseAndDiacritics(word, "en_US_POSIX")))) {
        return false;
    }
    if (characters.end() - wordStart == 1) {
        return !isUppercaseLetterCharacter(word);
    }
    return true;
}

}  // namespace

bool endsWithCompletedSentence(std::string_view textToTest) { return sentenceEndScan(textToTest, false); }

bool isGenuineSentenceEnd(std::string_view textToTest) { return sentenceEndScan(textToTest, true); }

std::optional<FirstLetterRun> firstLetterRun(std::string_view textToScan)
{
    const std::vector<std::string_view> characters = text::characters(textToScan);
    const auto start = std::find_if(characters.begin(), characters.end(), text::isLetterCharacter);
    if (start == characters.end()) {
        return std::nullopt;
    }
    const auto end = std::find_if_not(start, characters.end(), text::isLetterCharacter);
    FirstLetterRun run{.followed = end != characters.end()};
    for (auto character = start; character != end; ++character) {
        run.word += *character;
    }
    return run;
}

std::optional<size_t> characterOffsetOf(std::string_view haystack, std::string_view needle)
{
    const size_t found = haystack.find(needle);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    return text::characterCount(haystack.substr(0, found));
}

size_t characterCountWithinFoldedLength(std::string_view textToCount, int64_t n)
{
    if (n < 1) {
        return 0;
    }
    size_t taken = 0;
    int64_t total = 0;
    for (const std::string_view character : text::characters(textToCount)) {
        total = static_cast<int64_t>(alphanumericScalarCount(static_cast<size_t>(total), text::lowercased(character)));
        if (total > n) {
            break;
        }
        ++taken;
    }
    return taken;
}

bool echoesTextAfterCaret(std::string_view candidate, std::string_view beforeCursorText,
                          std::string_view afterCursorText, size_t minimumLength, size_t longLength)
{
    const std::string foldedCandidate = lowercasedAlphanumericFold(candidate);
    const std::string foldedTrailing = lowercasedAlphanumericFold(afterCursorText);
    const size_t candidateLength = text::characterCount(foldedCandidate);
    if (candidateLength < minimumLength || foldedTrailing.empty()) {
        return false;
    }
    if (foldedTrailing.starts_with(foldedCandidate)) {
        return true;
    }
    if (text::characterCount(foldedTrailing) >= longLength &&
        foldedCandidate.find(foldedTrailing) != std::string::npos) {
        return true;
    }
    const std::u32string before = text::scalars(beforeCursorText);
    if (before.empty() || !text::isAlphanumeric(before.back()) || candidateLength < 6) {
        return false;
    }
    const std::string word = lowercasedAlphanumericFold(leadingAlphanumericRun(afterCursorText));
    if (word.empty()) {
        return false;
    }
    const std::optional<size_t> offset = characterOffsetOf(foldedTrailing, foldedCandidate);
    return offset && text::characterCount(word) >= *offset;
}

}  // namespace quillora
