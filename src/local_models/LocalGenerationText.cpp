#include "local_models/LocalGenerationText.h"
#include "local_models/LocalGenerationTextRules.h"

#include <algorithm>
#include <array>
#include <string>

#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr std::array<std::string_view, 12> closingCharacters = {
    " ", "\n", "\t", "\"", "'", "\u2019", ")", "]", "}", "\uFF09", "\uFF3D", "\u300D",
};

// ";" also stands for the Greek question mark, which is canonically the same character.
constexpr std::array<std::string_view, 14> sentenceEnds = {
    "?",      "!",      "\u2026", "\u3002", "\uFF01", "\uFF0E", "\uFF61",
    "\u0964", "\u06D4", "\u061F", "\u0589", "\u1362", "\u104A", ";",
};

constexpr std::array<std::string_view, 81> abbreviations = {
    "mr",   "mrs",  "ms",   "dr",  "prof", "sr",   "jr",     "st",  "vs",  "etc",  "e.g",   "i.e", "a.m",    "p.m",
    "u.s",  "u.k",  "no",   "vol", "fig",  "al",   "inc",    "ltd", "co",  "corp", "dept",  "est", "approx", "appt",
    "min",  "max",  "jan",  "feb", "mar",  "apr",  "jun",    "jul", "aug", "sep",  "sept",  "oct", "nov",    "dec",
    "mon",  "tue",  "wed",  "thu", "fri",  "sat",  "sun",    "z.b", "u.a", "d.h",  "u.s.w", "usw", "bzw",    "ggf",
    "evtl", "inkl", "geb",  "ca",  "nr",   "p.ex", "c.-a-d", "cf",  "env", "mme",  "mlle",  "m",   "av",     "bd",
    "ste",  "sra",  "srta", "ud",  "uds",  "num",  "pag",    "ej",  "sig", "dott", "egr",
};

template <size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& list)
{
    return std::ranges::any_of(list, [&](std::string_view entry) { return text::canonicallyEqual(character, entry); });
}

bool isWordCharacter(std::string_view character)
{
    const std::optional<char32_t> first = text::firstScalar(character);
    return character == "." || character == "-" || (first && text::isLetter(*first));
}

// Case and diacritics folded away, as abbreviations are compared.
std::string folded(std::string_view word)
{
    std::string result;
    for (const char32_t scalar : text::scalars(text::toNFD(text::lowercased(word)))) {
        if (!text::isMark(scalar)) {
            text::appendScalar(result, scalar);
        }
    }
    return result;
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
    while (!characters.empty() && isOneOf(characters.back(), closingCharacters)) {
        characters.pop_back();
    }
    if (characters.empty()) {
        return genuine;
    }
    if (isOneOf(characters.back(), sentenceEnds)) {
        return true;
    }
    if (characters.back() != ".") {
        return genuine;
    }
    characters.pop_back();
    if (characters.empty()) {
        return genuine;
    }
    const std::optional<char32_t> before = text::firstScalar(characters.back());
    if (before && text::isNumber(*before)) {
        return false;
    }
    auto wordStart = characters.end();
    while (wordStart != characters.begin() && isWordCharacter(*(wordStart - 1))) {
        --wordStart;
    }
    if (wordStart != characters.end() && *wordStart == ".") {
        ++wordStart;
    }
    std::string word;
    for (auto character = wordStart; character != characters.end(); ++character) {
        word += *character;
    }
    if (std::ranges::find(abbreviations, folded(word)) != abbreviations.end()) {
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
        total += static_cast<int64_t>(text::scalars(lowercasedAlphanumericFold(character)).size());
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
