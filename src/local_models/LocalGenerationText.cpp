#include "local_models/LocalGenerationText.h"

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
    "?", "!", "\u2026", "\u3002", "\uFF01", "\uFF0E", "\uFF61", "\u0964", "\u06D4", "\u061F", "\u0589", "\u1362",
    "\u104A", ";",
};

constexpr std::array<std::string_view, 81> abbreviations = {
    "mr",   "mrs",  "ms",    "dr",   "prof", "sr",   "jr",   "st",    "vs",   "etc",  "e.g",  "i.e",    "a.m",  "p.m",
    "u.s",  "u.k",  "no",    "vol",  "fig",  "al",   "inc",  "ltd",   "co",   "corp", "dept", "est",    "approx",
    "appt", "min",  "max",   "jan",  "feb",  "mar",  "apr",  "jun",   "jul",  "aug",  "sep",  "sept",   "oct",  "nov",
    "dec",  "mon",  "tue",   "wed",  "thu",  "fri",  "sat",  "sun",   "z.b",  "u.a",  "d.h",  "u.s.w",  "usw",  "bzw",
    "ggf",  "evtl", "inkl",  "geb",  "ca",   "nr",   "p.ex", "c.-a-d", "cf",  "env",  "mme",  "mlle",   "m",    "av",
    "bd",   "ste",  "sra",   "srta", "ud",   "uds",  "num",  "pag",   "ej",   "sig",  "dott", "egr",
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

bool endsWithCompletedSentence(std::string_view textToTest)
{
    std::vector<std::string_view> characters = text::characters(textToTest);
    while (!characters.empty() && isOneOf(characters.back(), closingCharacters)) {
        characters.pop_back();
    }
    if (characters.empty()) {
        return false;
    }
    if (isOneOf(characters.back(), sentenceEnds)) {
        return true;
    }
    if (characters.back() != ".") {
        return false;
    }
    characters.pop_back();
    if (characters.empty()) {
        return false;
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

}  // namespace quillora
